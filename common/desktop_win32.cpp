#include "common/desktop.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "common/desktop_rules.hpp"
#include "common/unique_handle_win32.hpp"
#include "common/utf.hpp"

namespace common {

namespace {

bool is_http_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

std::expected<std::wstring, OsError> windows_folder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return std::unexpected(last_os_error());
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);
  }
}

// Whether the standard handle leads anywhere: a program of the GUI subsystem
// gets none, unless its starter handed it a file or a pipe.
bool is_usable(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

}  // namespace

std::expected<void, OsError> open_in_browser(const std::string& url_utf8) {
  // Anything else would be opened as a file or run as a program.
  if (!is_http_address(url_utf8)) return std::unexpected(OsError{ERROR_INVALID_PARAMETER});
  const std::wstring url = utf8_to_wide(url_utf8);
  // The shell may hand the address to an extension that needs COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  const OsError error = last_os_error();
  if (SUCCEEDED(com)) CoUninitialize();
  if (result <= 32) {
    return std::unexpected(error.code != 0 ? error : OsError{static_cast<std::uint32_t>(result)});
  }
  return {};
}

std::expected<void, OsError> show_in_file_manager(const NativeString& path) {
  std::expected<std::wstring, OsError> folder = windows_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::wstring explorer = *folder + L"\\explorer.exe";
  const std::u16string line = explorer_select_command_line(
      std::u16string(explorer.begin(), explorer.end()), std::u16string(path.begin(), path.end()));
  std::wstring command_line(line.begin(), line.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(explorer.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &started)) {
    return std::unexpected(last_os_error());
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return {};
}

bool attach_parent_console() noexcept {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
    // ERROR_ACCESS_DENIED: this process has a console already.
    return GetConsoleWindow() != nullptr;
  }
  // Streams the starter redirected stay where they go; the others go to the
  // console. The handles stay open for the process's life.
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (is_usable(GetStdHandle(which))) continue;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) SetStdHandle(which, console);
  }
  return true;
}

bool process_is_running(std::uint64_t id) noexcept {
  if (id == 0 || id > MAXDWORD) return false;
  UniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
  // Access denied: it runs, as another user or at a higher level.
  if (process.get() == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD status = 0;
  return GetExitCodeProcess(process.get(), &status) && status == STILL_ACTIVE;
}

std::uint64_t own_process_id() noexcept { return GetCurrentProcessId(); }

}  // namespace common
