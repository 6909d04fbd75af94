#include "common/thread.hpp"

#include <windows.h>

#include <memory>

#include "common/fatal.hpp"
#include "common/thread_start.hpp"

namespace common {

struct Thread::State {
  HANDLE handle;
};

namespace {

// The thread's exit code carries its end state to the joiner.
constexpr DWORD normal_exit_code = 0;
constexpr DWORD fatal_exit_code = 1;

DWORD WINAPI thread_entry(LPVOID start) {
  return detail::run_thread_start(start) == ThreadEnd::fatal ? fatal_exit_code : normal_exit_code;
}

}  // namespace

void Thread::Detach::operator()(State* state) const noexcept {
  CloseHandle(state->handle);
  delete state;
}

namespace detail {

std::expected<Thread::State*, OsError> start_thread(std::size_t stack_bytes, void* start) {
  // Allocated first: once the thread runs, nothing here may fail any more.
  auto state = std::make_unique<Thread::State>();
  // Without the flag the size would be the committed part, and the reservation
  // would stay the program's default (1 MiB).
  state->handle = CreateThread(nullptr, stack_bytes, thread_entry, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (state->handle == nullptr) return std::unexpected(last_os_error());
  return state.release();
}

ThreadEnd join_thread(Thread::State* raw) {
  const std::unique_ptr<Thread::State> state(raw);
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

}  // namespace detail

unsigned logical_processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

unsigned usable_processor_count() { return logical_processor_count(); }

}  // namespace common
