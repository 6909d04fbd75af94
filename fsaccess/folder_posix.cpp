#include "fsaccess/folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fsaccess/entry_name_posix.hpp"
#include "fsaccess/long_path_posix.hpp"
#include "fsaccess/platform_path.hpp"
#include "fsaccess/stat_metadata_posix.hpp"

namespace fsaccess {

using common::OsError;

namespace {

// A held folder serves only for lookups in it, which need search permission
// on it and nothing more, as the lookup of a path through it does.
#if defined(O_PATH)
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

[[nodiscard]] std::expected<EntryMetadata, OsError> query_at(int directory, const char* name,
                                                             Links links) {
  struct stat status;
  const int flags = links == Links::follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(directory, name, &status, flags) != 0)
    return std::unexpected(common::last_os_error());
  EntryMetadata metadata = detail::metadata_from_stat(status);
  metadata.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                   static_cast<std::uint64_t>(status.st_ino), true};
  return metadata;
}

}  // namespace

std::expected<Folder, OsError> open_folder(NativePathView path) {
  if (path.empty()) return std::unexpected(OsError{ENOENT});
  const std::expected<NativePath, OsError> form = platform_path_form(path);
  if (!form) return std::unexpected(form.error());
  const std::expected<detail::ReachedPath, OsError> reached = detail::reach_path(*form);
  if (!reached) return std::unexpected(reached.error());
  detail::FileDescriptor descriptor(::openat(reached->directory(), reached->rest(), folder_flags));
  if (!descriptor.valid()) return std::unexpected(common::last_os_error());
  return Folder(std::move(descriptor));
}

std::expected<EntryMetadata, OsError> query_entry_metadata(const Folder& folder,
                                                           NativePathView name, NativePathView path,
                                                           Links links) {
  if (!folder.held()) return query_path_metadata(path, links);
  const detail::TerminatedName terminated(name);
  if (!terminated.valid()) return std::unexpected(OsError{EINVAL});
  return query_at(folder.descriptor(), terminated.c_str(), links);
}

// stat() gives everything at once, as for the path form.
std::expected<EntryMetadata, OsError> query_entry_attributes(const Folder& folder,
                                                             NativePathView name,
                                                             NativePathView path) {
  return query_entry_metadata(folder, name, path, Links::follow);
}

bool is_out_of_descriptors(OsError error) noexcept {
  return error == OsError{EMFILE} || error == OsError{ENFILE};
}

}  // namespace fsaccess
