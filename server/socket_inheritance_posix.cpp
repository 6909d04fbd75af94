#include "server/socket_inheritance.hpp"

#include <fcntl.h>

namespace server {

void keep_from_children(std::uint64_t native_socket) noexcept {
  const int fd = static_cast<int>(native_socket);
  const int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace server
