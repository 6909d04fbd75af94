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

}  // namespace fsaccess::windows_rules
