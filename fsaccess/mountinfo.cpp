#include <algorithm>
#include <array>
#include <span>

#include "fsaccess/volumes.hpp"

namespace fsaccess {

namespace {

// File systems of network shares, which have no device.
constexpr std::array<std::string_view, 12> network_types{
    "nfs", "nfs4", "cifs", "smb3",     "smbfs",     "ncpfs",
    "afs", "9p",   "ceph", "virtiofs", "glusterfs", "fuse.sshfs"};

// File systems that live on a device but are not worth a scan of their own:
// squashfs is the read-only image of a snap package or a live system.
constexpr std::array<std::string_view, 1> image_types{"squashfs"};

// File systems of a pool rather than of one device.
constexpr std::array<std::string_view, 1> pool_types{"zfs"};

bool contains(std::span<const std::string_view> list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_worth_showing(std::string_view type, std::string_view source) {
  if (contains(network_types, type) || contains(pool_types, type)) return true;
  return source.starts_with("/dev/") && !contains(image_types, type);
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Undoes the kernel's escapes of blanks, tabs, line feeds and backslashes in
// names ("\040" for a blank).
std::string decoded(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
        is_octal(field[i + 2]) && is_octal(field[i + 3])) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t blank = line.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

std::vector<MountEntry> real_mounts(std::string_view mountinfo_text) {
  std::vector<MountEntry> mounts;
  while (!mountinfo_text.empty()) {
    const std::size_t line_end = mountinfo_text.find('\n');
    const std::string_view line = mountinfo_text.substr(0, line_end);
    mountinfo_text.remove_prefix(line_end == std::string_view::npos ? mountinfo_text.size()
                                                                    : line_end + 1);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string_view> fields = fields_of(line);
    const auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6),
                                     fields.end(), std::string_view("-"));
    if (fields.size() < 6 || fields.end() - separator < 3) continue;
    const std::string_view type = separator[1];
    const std::string source = decoded(separator[2]);
    if (!is_worth_showing(type, source)) continue;
    MountEntry entry{decoded(fields[4]), std::string(type), source};
    // A later mount on the same point hides the earlier one.
    const auto same = std::find_if(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
      return m.mount_point == entry.mount_point;
    });
    if (same != mounts.end()) {
      *same = std::move(entry);
    } else {
      mounts.push_back(std::move(entry));
    }
  }
  return mounts;
}

std::string mount_kind(const MountEntry& mount) {
  return contains(network_types, mount.file_system) ? "network" : "fixed";
}

}  // namespace fsaccess
