#pragma once
// Child processes: one whose output is read through pipes, and one started and
// left to run on its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/native_string.hpp"
#include "common/os_error.hpp"

namespace common {

// A child process started from an argument vector, with its standard output
// and standard error read through pipes and standard input on the null device.
// On Windows the child is in a job object that kills it when the parent ends
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE); on Linux it gets PR_SET_PDEATHSIG
// SIGKILL (set in the child between fork and exec, with a check that the
// parent did not already die), so no child outlives its parent, even one that
// is killed. Linux sends that signal when the *thread* that started the child
// ends, not only the process: start children from a thread that lasts as long
// as they are wanted (the main thread, or one kept for the purpose).
class ChildProcess {
 public:
  // Starts `program` (a full path) with `arguments` (argument 0 excluded: the
  // program path is argument 0). POSIX: fork/exec of the argument vector, no
  // shell, no PATH search. Windows: CreateProcessW with a command line built by
  // quote_command_line, CREATE_NO_WINDOW, handles inherited explicitly
  // (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), CREATE_UNICODE_ENVIRONMENT.
  [[nodiscard]] static std::expected<ChildProcess, OsError> start(
      const NativeString& program, const std::vector<NativeString>& arguments);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();  // terminates the child if still running, then waits for it

  // Blocking reads; 0 at the end of the stream. Each may be called from its
  // own thread while another thread calls terminate().
  [[nodiscard]] std::expected<std::size_t, OsError> read_output(std::span<char> buffer);
  [[nodiscard]] std::expected<std::size_t, OsError> read_errors(std::span<char> buffer);

  // Ends the child at once (Windows: TerminateJobObject, which ends whatever
  // the child started too, with status 1; POSIX: SIGKILL); harmless after its end.
  void terminate() noexcept;

  // Waits for the child's end; its exit status (a signal gives 128 + signal).
  [[nodiscard]] std::expected<int, OsError> wait();

  // Waits at most `timeout` for the child's end: its exit status as wait()
  // gives it, or nullopt while it still runs.
  [[nodiscard]] std::expected<std::optional<int>, OsError> wait_for(
      std::chrono::milliseconds timeout);

  // The operating system's process id (for tests and messages).
  [[nodiscard]] std::uint64_t id() const noexcept;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  explicit ChildProcess(std::unique_ptr<Handles>);
};

// Starts a program that is not waited for and whose streams go to the null
// device (the browser opener, the file manager). Same no-shell rules as above.
[[nodiscard]] std::expected<void, OsError> start_detached(
    const NativeString& program, const std::vector<NativeString>& arguments);

// The full path of the running program's own file (GetModuleFileNameW /
// /proc/self/exe), to find the programs installed beside it.
[[nodiscard]] std::expected<NativeString, OsError> own_program_path();

}  // namespace common
