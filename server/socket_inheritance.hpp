#pragma once
// The server's sockets stay its own: a child process (vorlith) must never
// hold one, or a connection the server closes would stay open, and the port
// taken, for as long as the child runs.
#include <cstdint>

namespace server {

// Marks the socket not to be inherited by child processes (FD_CLOEXEC on
// POSIX; on Windows the handle's inherit flag is cleared).
void keep_from_children(std::uint64_t native_socket) noexcept;

}  // namespace server
