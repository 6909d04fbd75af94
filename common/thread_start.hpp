#pragma once
// What the portable thread code and the platform's thread file say to each
// other (thread.cpp, thread_<platform>.cpp); no other file includes this.
#include <cstddef>
#include <expected>

#include "common/os_error.hpp"
#include "common/thread.hpp"

namespace common::detail {

// Starts a thread with a stack reservation of stack_bytes that calls
// run_thread_start(start) first thing. On failure nothing owns start yet.
[[nodiscard]] std::expected<Thread::State*, OsError> start_thread(std::size_t stack_bytes,
                                                                  void* start);

// Runs the body that Thread::spawn handed to start_thread, destroys it with
// what it holds, and tells how it ended, reporting a fatal end.
ThreadEnd run_thread_start(void* start) noexcept;

// Waits without time limit for the thread to end, frees state whatever
// happens, and tells how the thread ended. Fatal if the wait fails.
ThreadEnd join_thread(Thread::State* state);

}  // namespace common::detail
