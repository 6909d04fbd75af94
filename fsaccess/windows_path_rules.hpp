#pragma once
// The Windows path rules as pure functions over 16-bit units, so that they can be
// tested on every host. The Win32 backend instantiates them with wchar_t.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/os_error.hpp"
#include "fsaccess/windows_error_codes.hpp"

namespace fsaccess::windows_rules {

// Longest path, in units without the NUL, that is handed to a platform call
// without the extended-length prefix: some calls (CreateDirectoryW) refuse
// classic paths of 248 units and more, NUL included.
inline constexpr std::size_t max_unprefixed_units = 246;

namespace detail {

template <class Char>
constexpr bool is_separator(Char unit) {
  return unit == Char('\\') || unit == Char('/');
}

template <class Char>
constexpr bool is_ascii_letter(Char unit) {
  return (unit >= Char('a') && unit <= Char('z')) || (unit >= Char('A') && unit <= Char('Z'));
}

// Compares against an ASCII literal, unit by unit.
template <class Char>
constexpr bool starts_with_ascii(std::basic_string_view<Char> text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != static_cast<Char>(prefix[i])) return false;
  }
  return true;
}

template <class Char>
void append_ascii(std::basic_string<Char>& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<Char>(c));
}

// "C:" alone names the current directory of drive C, so nothing may be put
// between it and a name.
template <class Char>
constexpr bool is_bare_drive(std::basic_string_view<Char> path) {
  return path.size() == 2 && is_ascii_letter(path[0]) && path[1] == Char(':');
}

// Drive-absolute in the sense of the unprefixed fast path: any first unit
// that is not a separator, a colon, then a separator or nothing more.
template <class Char>
constexpr bool is_drive_absolute(std::basic_string_view<Char> path) {
  if (path.size() < 2 || is_separator(path[0]) || path[1] != Char(':')) return false;
  return path.size() == 2 || is_separator(path[2]);
}

}  // namespace detail

// Entry path rule (see entry_path.hpp). In an extended-length path only "\"
// separates components, since the platform takes "/" there as a name unit.
template <class Char>
void entry_path_into(std::basic_string<Char>& out, std::basic_string_view<Char> directory,
                     std::basic_string_view<Char> name) {
  using View = std::basic_string_view<Char>;
  out.clear();
  out.reserve(directory.size() + 1 + name.size());
  if (detail::starts_with_ascii(directory, R"(\\?\)")) {
    out.append(directory.substr(0, 4));
    View rest = directory.substr(4);
    bool after_component = false;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find(Char('\\')), rest.size());
      if (end > 0) {
        if (after_component) out.push_back(Char('\\'));
        out.append(rest.substr(0, end));
        after_component = true;
      }
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // With no component left the prefix itself ends in "\".
    if (after_component) out.push_back(Char('\\'));
    out.append(name);
    return;
  }
  out.append(directory);
  if (!directory.empty() && !detail::is_separator(directory.back()) &&
      !detail::is_bare_drive(directory)) {
    out.push_back(Char('\\'));
  }
  out.append(name);
}

namespace detail {

template <class Char>
constexpr Char ascii_upper(Char unit) {
  return unit >= Char('a') && unit <= Char('z') ? Char(unit - Char('a') + Char('A')) : unit;
}

template <class Char>
constexpr bool equals_ascii_ignoring_case(std::basic_string_view<Char> text,
                                          std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (ascii_upper(text[i]) != static_cast<Char>(upper[i])) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT followed by a digit
// 1 to 9 or a superscript 1, 2 or 3, in any case.
template <class Char>
constexpr bool is_dos_device_name(std::basic_string_view<Char> base) {
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ascii_ignoring_case(base, device)) return true;
  }
  if (base.size() != 4) return false;
  const bool numbered = equals_ascii_ignoring_case(base.substr(0, 3), "COM") ||
                        equals_ascii_ignoring_case(base.substr(0, 3), "LPT");
  const Char digit = base[3];
  return numbered && ((digit >= Char('1') && digit <= Char('9')) || digit == Char(0xB9) ||
                      digit == Char(0xB2) || digit == Char(0xB3));
}

}  // namespace detail

// Whether the Win32 path rules would change a name that is a component of a
// classic path: they strip the dots and blanks at its end, and they turn a DOS
// device name, with or without an extension (and blanks before it), into that
// device. Such a name is asked for only in the extended-length form.
template <class Char>
constexpr bool name_changed_by_path_rules(std::basic_string_view<Char> name) {
  if (name.empty()) return false;
  if (name.back() == Char('.') || name.back() == Char(' ')) return true;
  std::basic_string_view<Char> base = name.substr(0, std::min(name.find(Char('.')), name.size()));
  base = base.substr(0, std::min(base.find(Char(':')), base.size()));
  while (!base.empty() && base.back() == Char(' ')) base.remove_suffix(1);
  return detail::is_dos_device_name(base);
}

template <class Char, class FullPathUnits>
[[nodiscard]] std::expected<std::basic_string<Char>, common::OsError> extended_length_form(
    std::basic_string_view<Char> path, FullPathUnits&& full_path_units);

// The form of a path handed to a platform call, NUL-terminated through c_str():
//   - a path holding a NUL unit: error_invalid_parameter;
//   - paths starting with \\?\ or \??\ and the empty path: unchanged;
//   - drive-absolute paths and paths starting with two separators, at most
//     max_unprefixed_units long: unchanged;
//   - anything else: made absolute, then given the extended-length prefix.
// full_path_units(path, buffer_units, buffer) stands for GetFullPathNameW on the
// NUL-terminated path: it returns the length written (without the NUL, less
// than buffer_units), the units needed (NUL included) when the buffer is too
// small, or the error of the failed call.
template <class Char, class FullPathUnits>
[[nodiscard]] std::expected<std::basic_string<Char>, common::OsError> platform_path_form(
    std::basic_string_view<Char> path, FullPathUnits&& full_path_units) {
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;
  if (path.find(Char(0)) != View::npos) {
    return std::unexpected(error_invalid_parameter);
  }
  if (path.empty() || detail::starts_with_ascii(path, R"(\\?\)") ||
      detail::starts_with_ascii(path, R"(\??\)")) {
    return String(path);
  }
  if (path.size() <= max_unprefixed_units &&
      (detail::is_drive_absolute(path) ||
       (path.size() >= 2 && detail::is_separator(path[0]) && detail::is_separator(path[1])))) {
    return String(path);
  }
  return extended_length_form(path, full_path_units);
}

// The path made absolute with GetFullPathNameW (see platform_path_form for
// full_path_units), which gives it the meaning the Win32 path rules give it,
// then given the extended-length prefix where its form takes one. A path that
// already starts with \\?\ or \??\ is returned unchanged (a NUL unit fails as
// in platform_path_form).
template <class Char, class FullPathUnits>
[[nodiscard]] std::expected<std::basic_string<Char>, common::OsError> extended_length_form(
    std::basic_string_view<Char> path, FullPathUnits&& full_path_units) {
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;
  if (path.find(Char(0)) != View::npos) return std::unexpected(error_invalid_parameter);
  if (detail::starts_with_ascii(path, R"(\\?\)") || detail::starts_with_ascii(path, R"(\??\)"))
    return String(path);
  const String input(path);
  String absolute;
  // Large enough for most paths in one call; the call says how much more it needs.
  std::uint32_t buffer_units = 512;
  for (;;) {
    absolute.resize(buffer_units);
    const std::expected<std::uint32_t, common::OsError> written =
        full_path_units(input.c_str(), buffer_units, absolute.data());
    if (!written) return std::unexpected(written.error());
    if (*written < buffer_units) {
      absolute.resize(*written);
      break;
    }
    // The needed size can grow between calls (another thread may change the
    // current directory), so the loop repeats until the result fits.
    buffer_units = *written > buffer_units ? *written : buffer_units * 2;
  }

  // GetFullPathNameW has turned every "/" into "\", so only "\" is tested here.
  const View full(absolute);
  String out;
  if (full.size() >= 3 && full[1] == Char(':') && full[2] == Char('\\')) {
    detail::append_ascii(out, R"(\\?\)");
    out.append(full);
  } else if (detail::starts_with_ascii(full, R"(\\.\)")) {
    detail::append_ascii(out, R"(\\?\)");
    out.append(full.substr(4));
  } else if (detail::starts_with_ascii(full, R"(\\?\)") ||
             detail::starts_with_ascii(full, R"(\??\)")) {
    out = absolute;
  } else if (detail::starts_with_ascii(full, R"(\\)")) {
    detail::append_ascii(out, R"(\\?\UNC\)");
    out.append(full.substr(2));
  } else {
    out = absolute;
  }
  return out;
}

// The form in which a listed entry is asked for.
template <class Char>
struct EntryPlatformForm {
  std::basic_string<Char> form;  // NUL-terminated through c_str()
  bool exact = false;            // extended-length, with every listed name on it kept as listed
};

// The form of the entry called name (as a listing gave it), whose entry path
// is path, in a folder whose exact form is folder_exact_form: that of a folder
// with a name on its path that the path rules change (an exact form of this
// function), else empty. When neither that folder nor the name needs it, the
// form is platform_path_form(path), as for any path. Otherwise it is exact:
// the folder's path (the entry path without the name at its end) resolved as
// platform_path_form resolves a path, in the extended-length form, with the
// name appended as it is after a "\", as the entry path rule joins
// extended-length paths.
template <class Char, class FullPathUnits>
[[nodiscard]] std::expected<EntryPlatformForm<Char>, common::OsError> entry_platform_form(
    std::basic_string_view<Char> folder_exact_form, std::basic_string_view<Char> name,
    std::basic_string_view<Char> path, FullPathUnits&& full_path_units) {
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;
  using Form = EntryPlatformForm<Char>;
  if (name.find(Char(0)) != View::npos || path.find(Char(0)) != View::npos)
    return std::unexpected(error_invalid_parameter);
  Form out{.form = {}, .exact = true};
  if (!folder_exact_form.empty()) {
    entry_path_into(out.form, folder_exact_form, name);
    return out;
  }
  if (name.empty() || !name_changed_by_path_rules(name) || !path.ends_with(name)) {
    auto form = platform_path_form(path, full_path_units);
    if (!form) return std::unexpected(form.error());
    return Form{.form = std::move(*form), .exact = false};
  }
  View folder = path.substr(0, path.size() - name.size());
  // A name joined to an empty path lies in the current directory.
  const String current_directory(1, Char('.'));
  if (folder.empty()) folder = View(current_directory);
  const std::expected<String, common::OsError> resolved =
      extended_length_form(folder, full_path_units);
  if (!resolved) return std::unexpected(resolved.error());
  if (!detail::starts_with_ascii(View(*resolved), R"(\\?\)")) {
    // A form that takes no extended-length prefix: asked for as any path.
    auto form = platform_path_form(path, full_path_units);
    if (!form) return std::unexpected(form.error());
    return Form{.form = std::move(*form), .exact = false};
  }
  entry_path_into(out.form, View(*resolved), name);
  return out;
}

}  // namespace fsaccess::windows_rules
