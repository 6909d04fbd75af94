#include "fsaccess/platform_path.hpp"

#include <cerrno>

namespace fsaccess {

std::expected<NativePath, common::OsError> platform_path_form(NativePathView path) {
  // The kernel would read the path only up to the NUL and so reach another file.
  if (path.find('\0') != NativePathView::npos) {
    return std::unexpected(common::OsError{EINVAL});
  }
  return NativePath(path);
}

}  // namespace fsaccess
