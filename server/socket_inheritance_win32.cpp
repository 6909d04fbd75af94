#include "server/socket_inheritance.hpp"

#include <windows.h>

namespace server {

void keep_from_children(std::uint64_t native_socket) noexcept {
  SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(native_socket)),
                       HANDLE_FLAG_INHERIT, 0);
}

}  // namespace server
