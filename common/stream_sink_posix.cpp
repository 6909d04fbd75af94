#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "common/streams.hpp"

namespace common {

namespace {

// 0 once the descriptor can be written again, or the errno of a failed poll.
// A descriptor in error or hung up counts as writable: the next write then
// reports what went wrong.
int wait_until_writable(int descriptor) {
  pollfd watched{descriptor, POLLOUT, 0};
  for (;;) {
    if (::poll(&watched, 1, -1) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

class DescriptorSink final : public StreamSink {
 public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  SinkResult write(std::string_view bytes) override {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const std::size_t chunk = left < SSIZE_MAX ? left : SSIZE_MAX;
      const ssize_t written = ::write(descriptor_, data, chunk);
      if (written < 0) {
        const int code = errno;
        if (code == EINTR) continue;
        // A non-blocking descriptor whose reader is slow: the pipe is full, not
        // failed. Wait until it takes bytes again and go on.
        if (code == EAGAIN || code == EWOULDBLOCK) {
          const int wait_code = wait_until_writable(descriptor_);
          if (wait_code != 0) return {false, OsError{static_cast<std::uint32_t>(wait_code)}};
          continue;
        }
        // A closed standard stream is a stream with no valid handle.
        if (code == EBADF) return {true, {}};
        return {false, OsError{static_cast<std::uint32_t>(code)}};
      }
      if (written == 0) {
        // No progress and no error: give up rather than spin.
        return {false, OsError{EIO}};
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    return {true, {}};
  }

 private:
  int descriptor_;
};

// Without this a reader that goes away kills the process by SIGPIPE before
// the failed write can be reported as EPIPE.
bool ignore_broken_pipe_signal() {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

StreamSink& standard_sink(StreamId id) {
  [[maybe_unused]] static const bool ignoring = ignore_broken_pipe_signal();
  static DescriptorSink output(STDOUT_FILENO);
  static DescriptorSink error(STDERR_FILENO);
  return id == StreamId::output ? static_cast<StreamSink&>(output) : error;
}

}  // namespace common
