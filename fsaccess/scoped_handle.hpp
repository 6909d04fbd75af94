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
  // Closes the handle held until now at once, then takes the other's.
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  [[nodiscard]] bool valid() const noexcept { return handle_ != Traits::invalid(); }
  [[nodiscard]] Value get() const noexcept { return handle_; }

  // Closes the handle held (if valid) and takes handle in its place.
  void reset(Value handle = Traits::invalid()) noexcept {
    const Value old = std::exchange(handle_, handle);
    if (old != Traits::invalid()) Traits::close(old);
  }

  // Hands the handle to the caller, who closes it; this one then owns nothing.
  [[nodiscard]] Value release() noexcept { return std::exchange(handle_, Traits::invalid()); }

 private:
  Value handle_ = Traits::invalid();
};

}  // namespace fsaccess::detail
