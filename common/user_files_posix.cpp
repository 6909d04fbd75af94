#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/desktop.hpp"
#include "common/desktop_rules.hpp"
#include "common/random.hpp"
#include "common/unique_fd_posix.hpp"

namespace common {

namespace {

OsError errno_error() { return OsError{static_cast<std::uint32_t>(errno)}; }

// Makes the folder and any missing parent, each with mode 0700; folders that
// exist are left as they are.
std::expected<void, OsError> make_folders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_error());
    if (slash == std::string::npos) break;
  }
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return std::unexpected(errno_error());
  if (!S_ISDIR(status.st_mode)) return std::unexpected(OsError{ENOTDIR});
  return {};
}

std::string temporary_name(const std::string& path) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string name = path + ".tmp-";
  for (const std::uint8_t byte : random_seed()) {
    name += hex[byte >> 4];
    name += hex[byte & 0x0F];
  }
  return name;
}

std::expected<void, OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::expected<NativeString, OsError> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return NativeString(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0) return std::unexpected(OsError{static_cast<std::uint32_t>(error)});
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::unexpected(OsError{ENOENT});
  }
  return NativeString(found->pw_dir);
}

std::expected<NativeString, OsError> user_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (xdg != nullptr && xdg[0] == '/') {
    folder = data_folder_path(std::string_view(xdg), "");
  } else {
    std::expected<NativeString, OsError> home = home_folder();
    if (!home) return std::unexpected(home.error());
    folder = data_folder_path(std::nullopt, *home);
  }
  std::expected<void, OsError> made = make_folders(folder);
  if (!made) return std::unexpected(made.error());
  return folder;
}

std::expected<void, OsError> write_private_file(const NativeString& path, std::string_view bytes) {
  const std::string temporary = temporary_name(path);
  UniqueFd file(
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::unexpected(errno_error());
  // The mode asked of open() is narrowed by the umask, never widened; fchmod
  // makes it exactly 0600 whatever the umask.
  std::expected<void, OsError> written =
      fchmod(file.get(), 0600) == 0 ? write_all(file.get(), bytes) : std::unexpected(errno_error());
  if (written && fsync(file.get()) != 0) written = std::unexpected(errno_error());
  if (written && close(file.release()) != 0) written = std::unexpected(errno_error());
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    written = std::unexpected(errno_error());
  }
  if (!written) {
    const OsError error = written.error();
    file.reset();
    unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
}

}  // namespace common
