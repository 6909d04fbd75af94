#include "common/desktop.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "common/child_process.hpp"
#include "common/desktop_rules.hpp"

namespace common {

namespace {

// How long the file manager may take to answer over D-Bus before the folder
// is opened with xdg-open instead.
constexpr std::chrono::seconds file_manager_answer_time{5};

// The first executable regular file of that name on PATH.
std::expected<NativeString, OsError> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  for (const std::string& candidate : path_candidates(path == nullptr ? "" : path, name)) {
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::unexpected(OsError{ENOENT});
}

std::expected<void, OsError> start_on_path(std::string_view name,
                                           const std::vector<NativeString>& arguments) {
  std::expected<NativeString, OsError> program = find_program(name);
  if (!program) return std::unexpected(program.error());
  return start_detached(*program, arguments);
}

// Asks the desktop's file manager to show the item; true when it said yes in
// time.
bool show_over_dbus(const NativeString& path) {
  std::expected<NativeString, OsError> gdbus = find_program("gdbus");
  if (!gdbus) return false;
  std::expected<ChildProcess, OsError> child =
      ChildProcess::start(*gdbus, show_items_arguments(file_uri(path)));
  if (!child) return false;
  // gdbus prints a line or two: far less than a pipe holds, so it never
  // waits for its output to be read.
  std::expected<std::optional<int>, OsError> status = child->wait_for(file_manager_answer_time);
  return status && *status && **status == 0;
}

bool is_http_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

std::expected<void, OsError> open_in_browser(const std::string& url_utf8) {
  // Anything else would be opened as a file or a program of its own.
  if (!is_http_address(url_utf8)) return std::unexpected(OsError{EINVAL});
  return start_on_path("xdg-open", {url_utf8});
}

std::expected<void, OsError> show_in_file_manager(const NativeString& path) {
  if (path.empty() || path.front() != '/') return std::unexpected(OsError{EINVAL});
  if (show_over_dbus(path)) return {};
  return start_on_path("xdg-open", {containing_folder(path)});
}

bool attach_parent_console() noexcept { return true; }

bool process_is_running(std::uint64_t id) noexcept {
  if (id == 0 || id > static_cast<std::uint64_t>(INT_MAX)) return false;
  // EPERM: it runs, as another user.
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::uint64_t own_process_id() noexcept { return static_cast<std::uint64_t>(getpid()); }

}  // namespace common
