#pragma once
// An owning POSIX file descriptor, closed on destruction.
#include <unistd.h>

#include "fsaccess/scoped_handle.hpp"

namespace fsaccess::detail {

struct FileDescriptorTraits {
  using Value = int;
  static constexpr Value invalid() noexcept { return -1; }
  static void close(Value fd) noexcept { ::close(fd); }
};

using FileDescriptor = ScopedHandle<FileDescriptorTraits>;

}  // namespace fsaccess::detail
