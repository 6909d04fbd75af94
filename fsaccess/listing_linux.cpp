#include "fsaccess/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "fsaccess/entry_name_posix.hpp"
#include "fsaccess/file_descriptor_posix.hpp"
#include "fsaccess/long_path_posix.hpp"
#include "fsaccess/platform_path.hpp"
#include "fsaccess/stat_metadata_posix.hpp"

namespace fsaccess {

using common::OsError;

namespace {

// Bytes read from the directory per getdents64 call: some hundreds of entries,
// while the ten listings that a walk keeps open stay well under a megabyte.
constexpr std::size_t directory_buffer_bytes = 32 * 1024;

using detail::FileDescriptor;

// The listing's descriptor also serves as its folder's (see folder.hpp).
constexpr int listing_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

// The kernel fills the buffer with linux_dirent64 records, laid out as glibc's
// struct dirent64; the fields are copied out rather than read through a cast.
class Listing::Backend {
 public:
  explicit Backend(ListingDetail detail) : detail_(detail) {}

  // directory: the listing's descriptor, held by its Folder.
  ListingStep next(int directory, ListingRecord& record) {
    for (;;) {
      if (offset_ == filled_) {
        const long read = ::syscall(SYS_getdents64, directory, buffer_, sizeof buffer_);
        if (read < 0) {
          const OsError error = common::last_os_error();
          // A directory removed while it is open reads as ENOENT. It had to be
          // empty to be removed, so this is the end of its listing, as glibc's
          // readdir reports it too; a read failure would stop a scan's worker.
          if (error == OsError{ENOENT}) return ListingStep{ListingStepKind::end};
          return ListingStep{ListingStepKind::read_failure, error};
        }
        if (read == 0) return ListingStep{ListingStepKind::end};
        filled_ = static_cast<std::size_t>(read);
        offset_ = 0;
      }
      const std::byte* entry = buffer_ + offset_;
      unsigned short length;
      unsigned char type;
      std::memcpy(&length, entry + offsetof(struct dirent64, d_reclen), sizeof length);
      std::memcpy(&type, entry + offsetof(struct dirent64, d_type), sizeof type);
      const char* name = reinterpret_cast<const char*>(entry + offsetof(struct dirent64, d_name));
      offset_ += length;

      if (is_dot_or_dot_dot(name)) continue;
      if (type == DT_DIR) {
        record.name.assign(name);
        record.metadata = EntryMetadata{};
        record.metadata.attributes = attribute_directory;
        record.size_known = true;
        return ListingStep{ListingStepKind::record};
      }
      if (type == DT_REG && detail_ == ListingDetail::kinds_only) {
        record.name.assign(name);
        record.metadata = EntryMetadata{};
        record.metadata.attributes = attribute_archive;
        record.size_known = false;
        return ListingStep{ListingStepKind::record};
      }
      // Every other entry needs its size, and an unknown type its kind: one
      // query relative to the open directory, never following a link, so a
      // link is reported as itself.
      struct stat status;
      if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        const int code = errno;
        // Removed since the directory was read: it is no longer an entry.
        if (code == ENOENT) continue;
        // The entry is there but cannot be queried (a directory that may be
        // read but not searched refuses every query below it). The record
        // holds what the directory read told: the kind, and no size.
        record.name.assign(name);
        record.metadata = detail::metadata_from_directory_type(type);
        record.size_known = false;
        return ListingStep{ListingStepKind::record};
      }
      record.name.assign(name);
      record.metadata = detail::metadata_from_stat(status);
      record.size_known = true;
      return ListingStep{ListingStepKind::record};
    }
  }

 private:
  ListingDetail detail_;
  std::size_t offset_ = 0;
  std::size_t filled_ = 0;
  alignas(struct dirent64) std::byte buffer_[directory_buffer_bytes];
};

std::expected<Listing, OsError> Listing::open(NativePathView directory, ListingDetail detail) {
  if (directory.empty()) return std::unexpected(OsError{ENOENT});
  const std::expected<NativePath, OsError> path = platform_path_form(directory);
  if (!path) return std::unexpected(path.error());
  const std::expected<detail::ReachedPath, OsError> reached = detail::reach_path(*path);
  if (!reached) return std::unexpected(reached.error());
  FileDescriptor fd(::openat(reached->directory(), reached->rest(), listing_flags));
  if (!fd.valid()) return std::unexpected(common::last_os_error());
  return Listing(std::unique_ptr<Backend, Close>(new Backend(detail)), Folder(std::move(fd)));
}

std::expected<Listing, OsError> Listing::open(const Folder& folder, NativePathView name,
                                              NativePathView path, ListingDetail detail) {
  if (!folder.held()) return open(path, detail);
  const detail::TerminatedName terminated(name);
  if (!terminated.valid()) return std::unexpected(OsError{EINVAL});
  FileDescriptor fd(::openat(folder.descriptor(), terminated.c_str(), listing_flags));
  if (!fd.valid()) return std::unexpected(common::last_os_error());
  return Listing(std::unique_ptr<Backend, Close>(new Backend(detail)), Folder(std::move(fd)));
}

void Listing::Close::operator()(Backend* backend) const noexcept { delete backend; }

ListingStep Listing::next_of(Backend& backend, const Folder& folder, ListingRecord& record) {
  return backend.next(folder.descriptor(), record);
}

}  // namespace fsaccess
