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
  // body, with what it holds, is destroyed on the thread before it ends, after
  // that report.
  [[nodiscard]] static std::expected<Thread, OsError> spawn(std::size_t stack_bytes,
                                                            std::move_only_function<void()> body);

  Thread(Thread&&) noexcept = default;
  // No assignment: it would have to wait for, or let go of, the thread this
  // one holds, and neither may happen unseen. Join or detach it first.
  Thread& operator=(Thread&&) = delete;
  ~Thread() = default;  // detaches when neither joined nor detached

  // Waits without time limit for the thread to end.
  [[nodiscard]] ThreadEnd join();
  // Releases the thread handle; nothing can wait for the thread afterwards.
  void detach();

  // The platform's handle of a running thread (thread_<platform>.cpp).
  struct State;
  // Detaches the thread and frees its State.
  struct Detach {
    void operator()(State* state) const noexcept;
  };

 private:
  explicit Thread(std::unique_ptr<State, Detach> state);
  std::unique_ptr<State, Detach> state_;
};

// The number of logical processors (GetSystemInfo on Windows).
unsigned logical_processor_count();

// How many of them this process may run on: fewer where it is bound to some
// (sched_getaffinity on Linux); on Windows the logical processor count.
unsigned usable_processor_count();

}  // namespace common
