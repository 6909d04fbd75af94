#pragma once
// Ownership of a Win32 search handle (FindFirstFileW and relatives).
#include <windows.h>

#include <utility>

namespace fsaccess::detail {

class SearchHandle {
 public:
  SearchHandle() = default;
  explicit SearchHandle(HANDLE handle) : handle_(handle) {}
  SearchHandle(SearchHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  SearchHandle& operator=(SearchHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~SearchHandle() {
    if (valid()) FindClose(handle_);
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace fsaccess::detail
