#pragma once
// The standard streams. Output is line-buffered with a 1024-byte buffer, error is
// unbuffered; each call writes its text whole while the stream is locked, so lines
// of different threads never mix. On a Windows console the text goes out as
// UTF-16 through WriteConsoleW, elsewhere as UTF-8 bytes. A stream without a valid
// handle swallows its output; any other failed write is the fatal failure
// "failed printing to stdout: ..." / "failed printing to stderr: ...".
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/os_error.hpp"

namespace common {

enum class StreamId { output, error };

// What the platform did with bytes handed to a standard stream.
struct SinkResult {
  bool ok;        // written, or swallowed because the stream has no valid handle
  OsError error;  // when !ok
};

// The platform end of a standard stream. Writes all the bytes or fails; a
// stream that takes only part of them, or none for now, is written again until
// it has taken them all.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual SinkResult write(std::string_view bytes) = 0;
};

class Stream {
 public:
  static constexpr std::size_t line_buffer_size = 1024;

  // line_buffered: text waits in the buffer until a line feed or a full buffer.
  Stream(StreamId id, StreamSink& sink, bool line_buffered);

  // Writes the text; fatal on failure.
  void write(std::string_view text);

  // Writes every line followed by "\n", handing the whole batch to the
  // platform before returning (used when several lines are already waiting):
  // in one write, or in writes of whole lines of about batch_bound bytes each
  // when the batch is larger.
  static constexpr std::size_t batch_bound = 64 * 1024;
  void write_lines(std::span<const std::string> lines);

  // Hands whatever waits in the buffer to the platform; fatal on failure.
  void flush();

  // Writes the text, buffered text first, and reports failure instead of
  // raising it: for the fatal-error report and the last flush after a fatal
  // failure, which have nowhere left to report their own failure.
  bool try_write(std::string_view text) noexcept;

  // try_write for a text in several pieces, all handed to the platform under
  // one hold of the lock, so that no other thread's text lands between them.
  bool try_write(std::initializer_list<std::string_view> pieces) noexcept;

 private:
  void flush_locked();
  void emit_locked(std::string_view bytes);
  void buffer_locked(std::string_view text);

  StreamId id_;
  StreamSink& sink_;
  bool line_buffered_;
  std::mutex mutex_;
  std::string buffer_;
  std::string batch_;
};

Stream& standard_output();
Stream& standard_error();

// The platform sinks, shared by the streams above and the fatal-error report.
StreamSink& standard_sink(StreamId id);

}  // namespace common
