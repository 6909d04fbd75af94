#include <unistd.h>

#include <cerrno>

#include "common/child_process.hpp"

namespace common {

std::expected<NativeString, OsError> own_program_path() {
  NativeString path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::unexpected(OsError{static_cast<std::uint32_t>(errno)});
    // A path that fills the whole buffer may have been cut short.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace common
