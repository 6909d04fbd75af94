#pragma once
// The Windows path rules as pure functions over 16-bit units, so that they can be
// tested on every host. The Win32 backend instantiates them with wchar_t.
#include <cstddef>
#include <string>
#include <string_view>

namespace fsaccess::windows_rules {

// Entry path rule (see entry_path.hpp).
template <class Char>
void entry_path_into(std::basic_string<Char>& out, std::basic_string_view<Char> directory,
                     std::basic_string_view<Char> name);

// The form of a path handed to a platform call. full_path(path) returns the
// GetFullPathNameW result, or nullopt-like failure through the result type R
// (std::expected<std::basic_string<Char>, E>). Returns R as well.
//   - paths starting with \\?\ or \??\ and the empty path: unchanged;
//   - drive-absolute paths and paths starting with two separators, at most 246
//     units long: unchanged;
//   - anything else: made absolute, then given the extended-length prefix.
// The NUL check is the caller's.
template <class Char, class FullPath>
auto platform_path_form(std::basic_string_view<Char> path, FullPath&& full_path)
    -> decltype(full_path(path));

}  // namespace fsaccess::windows_rules
