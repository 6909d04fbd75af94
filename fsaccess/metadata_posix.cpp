#include "fsaccess/metadata.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "fsaccess/long_path_posix.hpp"
#include "fsaccess/platform_path.hpp"
#include "fsaccess/stat_metadata_posix.hpp"

namespace fsaccess {

using common::OsError;

std::expected<EntryMetadata, OsError> query_path_metadata(NativePathView path, Links links) {
  const std::expected<NativePath, OsError> form = platform_path_form(path);
  if (!form) return std::unexpected(form.error());
  const std::expected<detail::ReachedPath, OsError> reached = detail::reach_path(*form);
  if (!reached) return std::unexpected(reached.error());
  struct stat status;
  const int flags = links == Links::follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(reached->directory(), reached->rest(), &status, flags) != 0) {
    return std::unexpected(common::last_os_error());
  }
  EntryMetadata metadata = detail::metadata_from_stat(status);
  metadata.identity = FileIdentity{.volume = static_cast<std::uint64_t>(status.st_dev),
                                   .file = static_cast<std::uint64_t>(status.st_ino),
                                   .known = true};
  return metadata;
}

// stat() gives everything at once; there is nothing cheaper to ask first.
std::expected<EntryMetadata, OsError> query_path_attributes(NativePathView path) {
  return query_path_metadata(path, Links::follow);
}

}  // namespace fsaccess
