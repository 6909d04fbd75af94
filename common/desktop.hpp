#pragma once
// What a desktop program asks of the user's session: the browser, the file
// manager, the console, the user's folders and files, other processes.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/native_string.hpp"
#include "common/os_error.hpp"

namespace common {

// Opens the address in the user's default browser: ShellExecuteW("open", url)
// on Windows; on Linux xdg-open started with start_detached (no shell). Only
// http:// and https:// addresses are opened (anything else would be opened as
// a file, or run): others are the error EINVAL / ERROR_INVALID_PARAMETER.
[[nodiscard]] std::expected<void, OsError> open_in_browser(const std::string& url_utf8);

// Shows a file or folder in the file manager. Windows: explorer.exe
// /select,<path> through CreateProcessW with the command line built by
// quote_command_line. Linux: the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems through gdbus, run without a shell
// and waited for a few seconds at most), and when that fails, xdg-open on the
// containing folder (on the folder itself for the root). gdbus and xdg-open
// are found on PATH (its absolute entries only). On Linux the path must be
// absolute (else EINVAL).
[[nodiscard]] std::expected<void, OsError> show_in_file_manager(const NativeString& path);

// For a program of the Windows GUI subsystem: attaches to the console of the
// process that started it, if it has one, and points the standard streams at
// it (so common/streams.hpp output shows there), leaving alone those that the
// starter redirected. Returns whether a console is attached. On POSIX it does
// nothing and returns true: the standard streams are the ones the process got.
bool attach_parent_console() noexcept;

// The user's home folder (USERPROFILE / HOME, falling back to the password
// database).
[[nodiscard]] std::expected<NativeString, OsError> home_folder();

// The folder the desktop program keeps its files in, created (with parents) if
// missing: Windows %LOCALAPPDATA%\disk-usage-toolkit (FOLDERID_LocalAppData);
// Linux $XDG_DATA_HOME/disk-usage-toolkit, by default
// ~/.local/share/disk-usage-toolkit (XDG_DATA_HOME counts only when it is an
// absolute path), created with mode 0700.
[[nodiscard]] std::expected<NativeString, OsError> user_data_folder();

// Writes a file that only the current user can read or write, replacing any
// file of that name whole: written under a temporary name in the same folder
// (POSIX: O_CREAT|O_EXCL, mode 0600; Windows: a DACL granting only the current
// user's SID), then renamed over `path`.
[[nodiscard]] std::expected<void, OsError> write_private_file(const NativeString& path,
                                                              std::string_view bytes);

// Whether a process with this id is running (for a stale address file).
[[nodiscard]] bool process_is_running(std::uint64_t id) noexcept;

[[nodiscard]] std::uint64_t own_process_id() noexcept;

}  // namespace common
