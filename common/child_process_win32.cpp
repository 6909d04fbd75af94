#include "common/child_process.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include "common/command_line_quote.hpp"
#include "common/unique_handle_win32.hpp"

namespace common {

namespace {

std::expected<UniqueHandle, OsError> open_null_device() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return UniqueHandle(handle);
}

struct Pipe {
  UniqueHandle read;   // this process's end
  UniqueHandle write;  // the child's end, inheritable
};

std::expected<Pipe, OsError> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(last_os_error());
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  if (!SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return std::unexpected(last_os_error());
  }
  return pipe;
}

std::wstring command_line_of(const NativeString& program,
                             const std::vector<NativeString>& arguments) {
  std::vector<std::u16string> units;
  units.reserve(arguments.size() + 1);
  units.emplace_back(program.begin(), program.end());
  for (const NativeString& argument : arguments)
    units.emplace_back(argument.begin(), argument.end());
  const std::u16string line = quote_command_line(units);
  return std::wstring(line.begin(), line.end());
}

// Starts the program with the three standard handles given, which the child
// inherits and nothing else: the handle list keeps any other inheritable
// handle of this process (another child's pipe, say) out of it.
std::expected<PROCESS_INFORMATION, OsError> create_process(
    const NativeString& program, const std::vector<NativeString>& arguments, HANDLE input,
    HANDLE output, HANDLE error, DWORD flags) {
  std::vector<HANDLE> inherited{input, output, error};
  std::sort(inherited.begin(), inherited.end());
  inherited.erase(std::unique(inherited.begin(), inherited.end()), inherited.end());

  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_bytes(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    return std::unexpected(last_os_error());
  }
  struct ListEnd {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListEnd() { DeleteProcThreadAttributeList(list); }
  } list_end{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return std::unexpected(last_os_error());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = list;

  std::wstring command_line = command_line_of(program, arguments);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(
          program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
          flags | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
          nullptr, nullptr, &startup.StartupInfo, &started)) {
    return std::unexpected(last_os_error());
  }
  return started;
}

// A job that kills its processes when its last handle closes, which happens
// at the latest when this process ends, however it ends.
std::expected<UniqueHandle, OsError> make_job() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) return std::unexpected(last_os_error());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return std::unexpected(last_os_error());
  }
  return job;
}

std::expected<std::size_t, OsError> read_some(HANDLE handle, std::span<char> buffer) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (ReadFile(handle, buffer.data(), wanted, &got, nullptr)) return got;
  const OsError error = last_os_error();
  // The child's end closed: the child has ended (or closed the stream).
  if (error.code == ERROR_BROKEN_PIPE) return 0;
  return std::unexpected(error);
}

// The exit status given to a child that is ended by terminate().
constexpr UINT terminated_status = 1;

}  // namespace

struct ChildProcess::Handles {
  UniqueHandle process;
  UniqueHandle job;
  UniqueHandle output;
  UniqueHandle errors;
  DWORD id = 0;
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
  std::expected<UniqueHandle, OsError> input = open_null_device();
  if (!input) return std::unexpected(input.error());
  std::expected<Pipe, OsError> output = make_pipe();
  if (!output) return std::unexpected(output.error());
  std::expected<Pipe, OsError> errors = make_pipe();
  if (!errors) return std::unexpected(errors.error());
  std::expected<UniqueHandle, OsError> job = make_job();
  if (!job) return std::unexpected(job.error());

  // Suspended until it is in the job, so that nothing it starts escapes it.
  std::expected<PROCESS_INFORMATION, OsError> started = create_process(
      program, arguments, input->get(), output->write.get(), errors->write.get(), CREATE_SUSPENDED);
  if (!started) return std::unexpected(started.error());
  UniqueHandle process(started->hProcess);
  UniqueHandle thread(started->hThread);
  if (!AssignProcessToJobObject(job->get(), process.get()) ||
      ResumeThread(thread.get()) == DWORD(-1)) {
    const OsError error = last_os_error();
    TerminateProcess(process.get(), terminated_status);
    WaitForSingleObject(process.get(), INFINITE);
    return std::unexpected(error);
  }

  auto handles = std::make_unique<Handles>();
  handles->process = std::move(process);
  handles->job = std::move(*job);
  handles->output = std::move(output->read);
  handles->errors = std::move(errors->read);
  handles->id = started->dwProcessId;
  return ChildProcess(std::move(handles));
}

std::expected<std::size_t, OsError> ChildProcess::read_output(std::span<char> buffer) {
  return read_some(handles_->output.get(), buffer);
}

std::expected<std::size_t, OsError> ChildProcess::read_errors(std::span<char> buffer) {
  return read_some(handles_->errors.get(), buffer);
}

void ChildProcess::terminate() noexcept {
  // The job holds whatever the child started too.
  TerminateJobObject(handles_->job.get(), terminated_status);
}

std::expected<int, OsError> ChildProcess::wait() {
  if (WaitForSingleObject(handles_->process.get(), INFINITE) == WAIT_FAILED) {
    return std::unexpected(last_os_error());
  }
  DWORD status = 0;
  if (!GetExitCodeProcess(handles_->process.get(), &status)) {
    return std::unexpected(last_os_error());
  }
  return static_cast<int>(status);
}

std::expected<std::optional<int>, OsError> ChildProcess::wait_for(
    std::chrono::milliseconds timeout) {
  const auto milliseconds = static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
  const DWORD waited = WaitForSingleObject(handles_->process.get(), milliseconds);
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  if (waited == WAIT_FAILED) return std::unexpected(last_os_error());
  std::expected<int, OsError> status = wait();
  if (!status) return std::unexpected(status.error());
  return *status;
}

std::uint64_t ChildProcess::id() const noexcept { return handles_->id; }

std::expected<void, OsError> start_detached(const NativeString& program,
                                            const std::vector<NativeString>& arguments) {
  std::expected<UniqueHandle, OsError> null_device = open_null_device();
  if (!null_device) return std::unexpected(null_device.error());
  const HANDLE null_handle = null_device->get();
  std::expected<PROCESS_INFORMATION, OsError> started =
      create_process(program, arguments, null_handle, null_handle, null_handle, 0);
  if (!started) return std::unexpected(started.error());
  CloseHandle(started->hThread);
  CloseHandle(started->hProcess);
  return {};
}

}  // namespace common
