#pragma once
// The Win32 error codes that the file-system rules test, by value and marked
// as Windows codes, so that the rules can be compiled and tested on every host
// and a host's own code of the same number never passes for one of them.
#include <cstdint>

#include "common/os_error.hpp"

namespace fsaccess::windows_rules {

constexpr common::OsError windows_error(std::uint32_t code) {
  return common::OsError{code, common::ErrorDomain::windows};
}

inline constexpr common::OsError error_file_not_found = windows_error(2);
inline constexpr common::OsError error_path_not_found = windows_error(3);
inline constexpr common::OsError error_access_denied = windows_error(5);
inline constexpr common::OsError error_no_more_files = windows_error(18);
inline constexpr common::OsError error_sharing_violation = windows_error(32);
inline constexpr common::OsError error_invalid_parameter = windows_error(87);
inline constexpr common::OsError error_cant_access_file = windows_error(1920);

}  // namespace fsaccess::windows_rules
