#pragma once
// Threads with a chosen stack reservation whose end state (normal or by a fatal
// failure) can be read by the thread that waits for them.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>

#include "common/os_error.hpp"

namespace common {

inline constexpr std::size_t worker_stack_bytes = 2 * 1024 * 1024;

enum class ThreadEnd { normal, fatal };

class Thread {
 public:
  // Starts body on a new thread with the given stack reservation, or the one
  // the environment variable TOOLKIT_MIN_STACK (decimal bytes) names. A Fatal
  // (or any other exception) that escapes body is reported on standard error
  // for an unnamed thread and makes the thread end with ThreadEnd::fatal. The
  // body, with what it holds, is destroyed on the thread before it ends.
  static std::expected<Thread, OsError> spawn(std::size_t stack_bytes,
                                              std::function<void()> body);

  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  ~Thread();  // detaches when neither joined nor detached

  // Waits without time limit for the thread to end.
  ThreadEnd join();
  // Releases the thread handle; nothing can wait for the thread afterwards.
  void detach();

  struct State;

 private:
  explicit Thread(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The number of logical processors (GetSystemInfo on Windows).
unsigned logical_processor_count();

namespace detail {

// Runs a thread's body and tells how it ended, reporting a fatal end.
ThreadEnd run_thread_body(const std::function<void()>& body) noexcept;

// The stack reservation for a thread that asks for requested bytes.
std::size_t thread_stack_bytes(std::size_t requested);

}  // namespace detail

}  // namespace common
