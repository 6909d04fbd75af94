#include "common/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>
#include <utility>

#include "common/unique_fd_posix.hpp"

namespace common {

namespace {

OsError errno_error() { return OsError{static_cast<std::uint32_t>(errno)}; }

// The argument vector as exec takes it; its pointers point into `owned`.
struct ArgumentVector {
  std::vector<NativeString> owned;
  std::vector<char*> pointers;

  ArgumentVector(const NativeString& program, const std::vector<NativeString>& arguments) {
    owned.reserve(arguments.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    for (NativeString& argument : owned) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  }
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, OsError> make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno_error());
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// In the child, between fork and exec: only async-signal-safe calls. A failure
// sends errno through the report pipe, which exec closes when it succeeds.
[[noreturn]] void report_and_exit(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
  _exit(127);
}

// Gives the child default signal handling and an empty signal mask: the
// parent's ignored signals and blocked mask would otherwise survive exec.
void reset_signals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    sigaction(signal_number, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: makes `input`, `output` and `error` its standard descriptors
// and runs the program; on failure reports errno and exits. The sources are
// first copied above 2, so that none is overwritten before it is used (a
// parent started with a standard descriptor closed hands out 0..2 itself).
[[noreturn]] void exec_child(ArgumentVector& vector, int input, int output, int error, int report) {
  reset_signals();
  const int sources[3] = {input, output, error};
  int high[3];
  for (int i = 0; i < 3; ++i) {
    high[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
    if (high[i] < 0) report_and_exit(report);
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(high[i], i) != i) report_and_exit(report);
  }
  execv(vector.pointers[0], vector.pointers.data());
  report_and_exit(report);
}

// Reads what the child sent through the report pipe once the pipe closed: no
// bytes when exec succeeded, else the child's errno.
std::expected<void, OsError> read_report(UniqueFd& read_end) {
  int child_error = 0;
  ssize_t got;
  do {
    got = read(read_end.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return {};
  if (got != static_cast<ssize_t>(sizeof child_error)) return std::unexpected(OsError{EIO});
  return std::unexpected(OsError{static_cast<std::uint32_t>(child_error)});
}

void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Forks a child that runs `vector` with the three standard descriptors given,
// killed when the parent ends. Returns the child's pid once exec succeeded.
std::expected<pid_t, OsError> fork_exec(ArgumentVector& vector, int input, int output, int error) {
  std::expected<Pipe, OsError> report = make_pipe();
  if (!report) return std::unexpected(report.error());
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return std::unexpected(errno_error());
  if (child == 0) {
    const int report_fd = report->write.get();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report_fd);
    // The parent may have died before the call above took effect.
    if (getppid() != parent) _exit(127);
    exec_child(vector, input, output, error, report_fd);
  }
  report->write.reset();
  std::expected<void, OsError> started = read_report(report->read);
  if (!started) {
    reap(child);
    return std::unexpected(started.error());
  }
  return child;
}

std::expected<UniqueFd, OsError> open_null(int flags) {
  const int fd = open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error());
  return UniqueFd(fd);
}

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 255;
}

std::expected<std::size_t, OsError> read_some(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno_error());
  }
}

}  // namespace

// The pid stays the child's until it is reaped, so terminate() may signal it
// only under the mutex, and only before the reaping. wait() first waits
// without reaping (the pid stays taken), then reaps under the mutex.
struct ChildProcess::Handles {
  pid_t pid = -1;
  UniqueFd output;
  UniqueFd errors;
  std::mutex mutex;
  bool reaped = false;
  int status = 0;

  // Reaps the child when it has ended; true once it is reaped.
  std::expected<bool, OsError> reap(bool block) {
    std::lock_guard lock(mutex);
    if (reaped) return true;
    int wait_status = 0;
    pid_t got;
    do {
      got = waitpid(pid, &wait_status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(errno_error());
    if (got == 0) return false;
    reaped = true;
    status = status_of(wait_status);
    return true;
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess ended(std::move(*this));
    handles_ = std::move(other.handles_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (!handles_) return;
  terminate();
  [[maybe_unused]] const std::expected<int, OsError> status = wait();
}

std::expected<ChildProcess, OsError> ChildProcess::start(
    const NativeString& program, const std::vector<NativeString>& arguments) {
  ArgumentVector vector(program, arguments);
  std::expected<UniqueFd, OsError> input = open_null(O_RDONLY);
  if (!input) return std::unexpected(input.error());
  std::expected<Pipe, OsError> output = make_pipe();
  if (!output) return std::unexpected(output.error());
  std::expected<Pipe, OsError> errors = make_pipe();
  if (!errors) return std::unexpected(errors.error());
  std::expected<pid_t, OsError> pid =
      fork_exec(vector, input->get(), output->write.get(), errors->write.get());
  if (!pid) return std::unexpected(pid.error());
  auto handles = std::make_unique<Handles>();
  handles->pid = *pid;
  handles->output = std::move(output->read);
  handles->errors = std::move(errors->read);
  return ChildProcess(std::move(handles));
}

std::expected<std::size_t, OsError> ChildProcess::read_output(std::span<char> buffer) {
  return read_some(handles_->output.get(), buffer);
}

std::expected<std::size_t, OsError> ChildProcess::read_errors(std::span<char> buffer) {
  return read_some(handles_->errors.get(), buffer);
}

void ChildProcess::terminate() noexcept {
  std::lock_guard lock(handles_->mutex);
  if (!handles_->reaped) kill(handles_->pid, SIGKILL);
}

std::expected<int, OsError> ChildProcess::wait() {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(handles_->pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno == EINTR) continue;
    // ECHILD: another wait has reaped it already.
    if (errno != ECHILD) return std::unexpected(errno_error());
    break;
  }
  std::expected<bool, OsError> reaped = handles_->reap(true);
  if (!reaped) return std::unexpected(reaped.error());
  return handles_->status;
}

std::expected<std::optional<int>, OsError> ChildProcess::wait_for(
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::expected<bool, OsError> reaped = handles_->reap(false);
    if (!reaped) return std::unexpected(reaped.error());
    if (*reaped) return handles_->status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::uint64_t ChildProcess::id() const noexcept {
  return static_cast<std::uint64_t>(handles_->pid);
}

std::expected<void, OsError> start_detached(const NativeString& program,
                                            const std::vector<NativeString>& arguments) {
  ArgumentVector vector(program, arguments);
  std::expected<UniqueFd, OsError> input = open_null(O_RDONLY);
  if (!input) return std::unexpected(input.error());
  std::expected<UniqueFd, OsError> output = open_null(O_WRONLY);
  if (!output) return std::unexpected(output.error());
  std::expected<Pipe, OsError> report = make_pipe();
  if (!report) return std::unexpected(report.error());
  // A child that starts the program in a session of its own and ends at once:
  // the program, left to init, leaves no zombie here and is no part of the
  // terminal's job control (a Ctrl+C in it ends this process, not the browser).
  const pid_t middle = fork();
  if (middle < 0) return std::unexpected(errno_error());
  if (middle == 0) {
    const int report_fd = report->write.get();
    if (setsid() < 0) report_and_exit(report_fd);
    const pid_t program_pid = fork();
    if (program_pid < 0) report_and_exit(report_fd);
    if (program_pid == 0) exec_child(vector, input->get(), output->get(), output->get(), report_fd);
    _exit(0);
  }
  report->write.reset();
  reap(middle);
  return read_report(report->read);
}

}  // namespace common
