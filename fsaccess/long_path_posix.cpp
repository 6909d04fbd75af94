#include "fsaccess/long_path_posix.hpp"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstddef>

namespace fsaccess::detail {
namespace {

// The longest path, in bytes without its NUL, that one call accepts.
constexpr std::size_t longest_call_path = PATH_MAX - 1;

// Opens a directory only to look up names in it: search permission along the
// way is all it needs, as for the lookup of the whole path, not read permission.
#if defined(O_PATH)
constexpr int directory_step_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int directory_step_flags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int directory_step_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

int ReachedPath::directory() const { return held_.valid() ? held_.get() : AT_FDCWD; }

std::expected<ReachedPath, common::OsError> reach_path(const NativePath& path) {
  if (path.size() <= longest_call_path) return ReachedPath(FileDescriptor(), path.c_str());

  // The rest must keep the last name and any separators after it: a trailing
  // separator asks for a directory, as it does at the end of the whole path.
  const std::size_t last_name = path.find_last_not_of('/');
  if (last_name == NativePath::npos) return ReachedPath(FileDescriptor(), "/");

  FileDescriptor held;
  NativePath run;
  std::size_t start = 0;
  while (path.size() - start > longest_call_path) {
    // The run of whole components from start up to a separator: as long as
    // one call takes, and ending before the last name.
    if (last_name == 0) return std::unexpected(common::OsError{ENAMETOOLONG});
    std::size_t limit = start + longest_call_path - 1;
    if (limit > last_name - 1) limit = last_name - 1;
    const std::size_t split = path.rfind('/', limit);
    if (split == NativePath::npos || split < start) {
      // One name longer than any call takes: what the kernel says of it.
      return std::unexpected(common::OsError{ENAMETOOLONG});
    }
    run.assign(path, start, split + 1 - start);
    // Without O_NOFOLLOW: a link among the leading directories is followed,
    // as the lookup of the whole path follows it. O_DIRECTORY refuses what is
    // no directory with ENOTDIR, as that lookup does.
    const int directory = held.valid() ? held.get() : AT_FDCWD;
    FileDescriptor next(::openat(directory, run.c_str(), directory_step_flags));
    if (!next.valid()) return std::unexpected(common::last_os_error());
    held = std::move(next);
    // Separators repeated at the split would make the rest absolute.
    start = path.find_first_not_of('/', split + 1);
  }
  return ReachedPath(std::move(held), path.c_str() + start);
}

}  // namespace fsaccess::detail
