#include "fsaccess/platform_path.hpp"

#include <windows.h>

#include "fsaccess/windows_path_rules.hpp"

namespace fsaccess {

std::expected<NativePath, common::OsError> platform_path_form(NativePathView path) {
  return windows_rules::platform_path_form(
      path,
      [](const wchar_t* input, std::uint32_t buffer_units,
         wchar_t* buffer) -> std::expected<std::uint32_t, common::OsError> {
        const DWORD written = GetFullPathNameW(input, buffer_units, buffer, nullptr);
        if (written == 0) return std::unexpected(common::last_os_error());
        return written;
      });
}

}  // namespace fsaccess
