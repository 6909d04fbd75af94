#pragma once
// Paths longer than the kernel takes in one call. The kernel refuses a path of
// PATH_MAX bytes or more with ENAMETOOLONG, though the file system holds trees
// far deeper than that. Such a path is reached in steps: its leading
// directories are opened in runs of whole components that one call accepts,
// each relative to the directory the previous run reached, and the call itself
// is made on the rest relative to the last one. The path that the programs
// hold and print is never changed.
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/file_descriptor_posix.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess::detail {

// A path as the pair that the *at calls take: a directory (AT_FDCWD, or one
// held open here) and the rest of the path, relative to it unless absolute.
class ReachedPath {
 public:
  ReachedPath(FileDescriptor held, const char* rest) : held_(std::move(held)), rest_(rest) {}

  int directory() const;
  const char* rest() const { return rest_; }

 private:
  FileDescriptor held_;
  const char* rest_;  // points into the path handed to reach_path()
};

// A path shorter than PATH_MAX comes back whole, relative to AT_FDCWD, with no
// call made. A longer one has its leading directories opened as stated above;
// every component is looked up as in a lookup of the whole path (links among
// the leading directories are followed, "." and ".." mean what they mean there),
// so the answer is the one the whole path would give if the kernel took it.
// Fails with the error of a step that failed (ENOENT, ENOTDIR, EACCES, ...),
// or ENAMETOOLONG for a single name too long for any call. The result points
// into path, which must outlive it.
[[nodiscard]] std::expected<ReachedPath, common::OsError> reach_path(const NativePath& path);

}  // namespace fsaccess::detail
