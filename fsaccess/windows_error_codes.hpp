#pragma once
// The Win32 error codes that the file-system rules test, by value, so that the
// rules can be compiled and tested on every host.
#include <cstdint>

namespace fsaccess::windows_rules {

inline constexpr std::uint32_t error_file_not_found = 2;
inline constexpr std::uint32_t error_path_not_found = 3;
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_no_more_files = 18;
inline constexpr std::uint32_t error_sharing_violation = 32;
inline constexpr std::uint32_t error_invalid_parameter = 87;
inline constexpr std::uint32_t error_cant_access_file = 1920;

}  // namespace fsaccess::windows_rules
