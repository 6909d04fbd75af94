#include "fsaccess/volumes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace fsaccess {

namespace {

// A file of /proc or /sys whole; files there report no size, so it is read
// until its end. Empty when it cannot be read.
std::string read_whole(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// Whether the disk that holds the device says it is removable: sysfs keeps the
// flag on the disk, and a partition's folder sits inside its disk's.
bool is_removable_device(const std::string& source) {
  char resolved[PATH_MAX];
  if (realpath(source.c_str(), resolved) == nullptr) return false;
  std::string_view name(resolved);
  name.remove_prefix(name.rfind('/') + 1);
  const std::string folder = "/sys/class/block/" + std::string(name);
  for (const char* flag : {"/removable", "/../removable"}) {
    const std::string text = read_whole((folder + flag).c_str());
    if (!text.empty()) return text.front() == '1';
  }
  return false;
}

}  // namespace

std::vector<Volume> list_volumes() {
  std::vector<Volume> volumes;
  for (const MountEntry& mount : real_mounts(read_whole("/proc/self/mountinfo"))) {
    // A bind mount of a single file (a container's /etc/hosts) is no volume.
    struct stat status {};
    if (stat(mount.mount_point.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    struct statvfs sizes {};
    if (statvfs(mount.mount_point.c_str(), &sizes) != 0) continue;
    Volume volume;
    volume.root = mount.mount_point;
    volume.label = mount.source;
    volume.file_system = mount.file_system;
    volume.kind = mount_kind(mount);
    if (volume.kind == "fixed" && is_removable_device(mount.source)) volume.kind = "removable";
    volume.total = static_cast<std::uint64_t>(sizes.f_blocks) * sizes.f_frsize;
    volume.free = static_cast<std::uint64_t>(sizes.f_bavail) * sizes.f_frsize;
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

std::optional<Volume> volume_at_root(const common::NativeString& path) {
  for (Volume& volume : list_volumes()) {
    if (volume.root == path) return std::move(volume);
  }
  return std::nullopt;
}

}  // namespace fsaccess
