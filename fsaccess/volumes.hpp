#pragma once
// The volumes of the machine worth offering for a scan: drives on Windows, the
// real mounted file systems on Linux.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/native_string.hpp"

namespace fsaccess {

struct Volume {
  common::NativeString root;  // "C:\\" or "/home"
  std::string label;          // volume label (Windows) or the device/source (Linux)
  std::string file_system;    // "NTFS", "ext4", ...
  std::string kind;           // "fixed", "removable", "network", "other"
  std::uint64_t total = 0;
  std::uint64_t free = 0;  // free for this user
};

// Windows: the fixed, removable and network drives of GetLogicalDriveStringsW
// (others, and drives without media, are skipped), with their label, file
// system and sizes. Linux: the real file systems of /proc/self/mountinfo, each
// mount point once, with sizes from statvfs.
[[nodiscard]] std::vector<Volume> list_volumes();

// One mount of a mountinfo text: where, what file system, from what source.
struct MountEntry {
  std::string mount_point;
  std::string file_system;
  std::string source;
};

// The mount points of a mountinfo text worth showing (file systems on a device
// or a network share, not proc, sysfs, cgroup, tmpfs and other pseudo ones),
// each once, with octal escapes like \040 decoded.
[[nodiscard]] std::vector<MountEntry> real_mounts(std::string_view mountinfo_text);

// "network" for a file system of a network share, else "fixed" (which the
// caller may narrow to "removable" from what the device says of itself).
[[nodiscard]] std::string mount_kind(const MountEntry& mount);

// The volume whose root is exactly this path (after the platform's comparison:
// a drive letter in either case on Windows), for a scan of a whole drive.
[[nodiscard]] std::optional<Volume> volume_at_root(const common::NativeString& path);

}  // namespace fsaccess
