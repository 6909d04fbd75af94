#include "fsaccess/platform_path.hpp"

#include <windows.h>

#include "fsaccess/entry_form_win32.hpp"
#include "fsaccess/windows_path_rules.hpp"

namespace fsaccess {

namespace {

std::expected<std::uint32_t, common::OsError> full_path_units(const wchar_t* input,
                                                              std::uint32_t buffer_units,
                                                              wchar_t* buffer) {
  const DWORD written = GetFullPathNameW(input, buffer_units, buffer, nullptr);
  if (written == 0) return std::unexpected(common::last_os_error());
  return written;
}

}  // namespace

std::expected<NativePath, common::OsError> platform_path_form(NativePathView path) {
  return windows_rules::platform_path_form(path, full_path_units);
}

std::expected<detail::EntryForm, common::OsError> detail::entry_form(const Folder& folder,
                                                                     NativePathView name,
                                                                     NativePathView path) {
  return windows_rules::entry_platform_form(folder.exact_form(), name, path, full_path_units);
}

}  // namespace fsaccess
