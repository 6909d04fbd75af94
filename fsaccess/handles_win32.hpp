#pragma once
// Owning Win32 handles: file handles (CreateFileW) and search handles
// (FindFirstFileW and relatives), which close through different calls.
#include <windows.h>

#include "fsaccess/scoped_handle.hpp"

namespace fsaccess::detail {

struct FileHandleTraits {
  using Value = HANDLE;
  static Value invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) noexcept { CloseHandle(handle); }
};

struct SearchHandleTraits {
  using Value = HANDLE;
  static Value invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) noexcept { FindClose(handle); }
};

using FileHandle = ScopedHandle<FileHandleTraits>;
using SearchHandle = ScopedHandle<SearchHandleTraits>;

}  // namespace fsaccess::detail
