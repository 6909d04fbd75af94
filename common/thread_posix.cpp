#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "common/fatal.hpp"
#include "common/thread.hpp"

namespace common {

struct Thread::State {
  pthread_t handle;
};

namespace {

struct Start {
  std::function<void()> body;
};

// pthread_join hands back the thread's return value: null for a normal end.
void* const fatal_end = reinterpret_cast<void*>(std::uintptr_t{1});

void* thread_entry(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  const ThreadEnd end = detail::run_thread_body(start->body);
  // Whatever the body holds is released now, not when someone joins.
  start.reset();
  return end == ThreadEnd::fatal ? fatal_end : nullptr;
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

std::expected<Thread, OsError> Thread::spawn(std::size_t stack_bytes, std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{std::move(body)});
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(OsError{static_cast<std::uint32_t>(error)});
  }
  const std::size_t stack = usable_stack_size(detail::thread_stack_bytes(stack_bytes));
  int error = pthread_attr_setstacksize(&attributes, stack);
  pthread_t handle{};
  if (error == 0) error = pthread_create(&handle, &attributes, thread_entry, start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(OsError{static_cast<std::uint32_t>(error)});
  start.release();  // the thread owns it now
  return Thread(std::make_unique<State>(State{handle}));
}

Thread::Thread(std::unique_ptr<State> state) : state_(std::move(state)) {}
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    detach();
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() { detach(); }

ThreadEnd Thread::join() {
  if (!state_) fail("joined a thread that was already joined or detached");
  void* result = nullptr;
  const int error = pthread_join(state_->handle, &result);
  state_.reset();
  if (error != 0) fail_os("failed to join a thread", OsError{static_cast<std::uint32_t>(error)});
  return result == fatal_end ? ThreadEnd::fatal : ThreadEnd::normal;
}

void Thread::detach() {
  if (!state_) return;
  pthread_detach(state_->handle);
  state_.reset();
}

unsigned logical_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace common
