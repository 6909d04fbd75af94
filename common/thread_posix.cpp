#include "common/thread.hpp"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "common/fatal.hpp"
#include "common/thread_start.hpp"

namespace common {

struct Thread::State {
  pthread_t handle;
};

namespace {

// pthread_join hands back the thread's return value: null for a normal end.
void* const fatal_end = reinterpret_cast<void*>(std::uintptr_t{1});

void* thread_entry(void* start) {
  return detail::run_thread_start(start) == ThreadEnd::fatal ? fatal_end : nullptr;
}

std::size_t usable_stack_size(std::size_t requested) {
  const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  std::size_t size = requested < minimum ? minimum : requested;
  // Some C libraries refuse a size that is not a whole number of pages.
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) {
    const auto page_size = static_cast<std::size_t>(page);
    size = (size + page_size - 1) / page_size * page_size;
  }
  return size;
}

}  // namespace

void Thread::Detach::operator()(State* state) const noexcept {
  pthread_detach(state->handle);
  delete state;
}

namespace detail {

std::expected<Thread::State*, OsError> start_thread(std::size_t stack_bytes, void* start) {
  // Allocated first: once the thread runs, nothing here may fail any more.
  auto state = std::make_unique<Thread::State>();
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(OsError{static_cast<std::uint32_t>(error)});
  }
  int error = pthread_attr_setstacksize(&attributes, usable_stack_size(stack_bytes));
  if (error == 0) error = pthread_create(&state->handle, &attributes, thread_entry, start);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(OsError{static_cast<std::uint32_t>(error)});
  return state.release();
}

ThreadEnd join_thread(Thread::State* raw) {
  const std::unique_ptr<Thread::State> state(raw);
  void* result = nullptr;
  if (const int error = pthread_join(state->handle, &result); error != 0) {
    fail_os("failed to join a thread", OsError{static_cast<std::uint32_t>(error)});
  }
  return result == fatal_end ? ThreadEnd::fatal : ThreadEnd::normal;
}

}  // namespace detail

unsigned logical_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

unsigned usable_processor_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return logical_processor_count();
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace common
