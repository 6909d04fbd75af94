#pragma once
// Ownership of one open platform handle, closed on destruction: a POSIX file
// descriptor, a Win32 file handle or a Win32 search handle. What differs
// between them is said by a traits type:
//
//   struct Traits {
//     using Value = ...;                           // the raw handle type
//     static Value invalid() noexcept;             // the value that owns nothing
//     static void close(Value handle) noexcept;    // releases a valid handle
//   };
//
// invalid() is the value that the opening call returns on failure, so a
// handle can take that call's result as it is and be tested with valid().
#include <utility>

namespace fsaccess::detail {

template <class Traits>
class ScopedHandle {
 public:
  using Value = typename Traits::Value;

  ScopedHandle() noexcept = default;
  explicit ScopedHandle(Value handle) noexcept : handle_(handle) {}
  ScopedHandle(ScopedHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, Traits::invalid())) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) Traits::close(handle_);
  }

  bool valid() const noexcept { return handle_ != Traits::invalid(); }
  Value get() const noexcept { return handle_; }

 private:
  Value handle_ = Traits::invalid();
};

}  // namespace fsaccess::detail
