#include <windows.h>

#include <memory>
#include <utility>

#include "common/fatal.hpp"
#include "common/thread.hpp"

namespace common {

struct Thread::State {
  HANDLE handle;
};

namespace {

struct Start {
  std::function<void()> body;
};

// The thread's exit code carries its end state to the joiner.
constexpr DWORD normal_exit_code = 0;
constexpr DWORD fatal_exit_code = 1;

DWORD WINAPI thread_entry(LPVOID raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  const ThreadEnd end = detail::run_thread_body(start->body);
  // Whatever the body holds is released now, not when someone joins.
  start.reset();
  return end == ThreadEnd::fatal ? fatal_exit_code : normal_exit_code;
}

}  // namespace

std::expected<Thread, OsError> Thread::spawn(std::size_t stack_bytes, std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{std::move(body)});
  // Without the flag the size would be the committed part, and the reservation
  // would stay the program's default (1 MiB).
  const HANDLE handle = CreateThread(nullptr, detail::thread_stack_bytes(stack_bytes), thread_entry,
                                     start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) return std::unexpected(last_os_error());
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
  const std::unique_ptr<State> state = std::move(state_);
  if (WaitForSingleObject(state->handle, INFINITE) != WAIT_OBJECT_0) {
    const OsError error = last_os_error();
    CloseHandle(state->handle);
    fail_os("failed to wait for a thread", error);
  }
  DWORD exit_code = normal_exit_code;
  const bool known = GetExitCodeThread(state->handle, &exit_code) != 0;
  const OsError error = last_os_error();
  CloseHandle(state->handle);
  if (!known) fail_os("failed to read a thread's exit code", error);
  return exit_code == fatal_exit_code ? ThreadEnd::fatal : ThreadEnd::normal;
}

void Thread::detach() {
  if (!state_) return;
  CloseHandle(state_->handle);
  state_.reset();
}

unsigned logical_processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace common
