#include "common/streams.hpp"

#include "common/fatal.hpp"

namespace common {

namespace {

void check_written(StreamId id, SinkResult result) {
  if (!result.ok) {
    fail_os(id == StreamId::output ? "failed printing to stdout" : "failed printing to stderr",
            result.error);
  }
}

}  // namespace

Stream::Stream(StreamId id, StreamSink& sink, bool line_buffered)
    : id_(id), sink_(sink), line_buffered_(line_buffered) {}

void Stream::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!line_buffered_) {
    emit_locked(text);
    return;
  }
  const std::size_t last_feed = text.rfind('\n');
  if (last_feed == std::string_view::npos) {
    buffer_locked(text);
    return;
  }
  std::string_view lines = text.substr(0, last_feed + 1);
  const std::string_view rest = text.substr(last_feed + 1);
  if (!buffer_.empty()) {
    // What waits is the start of the first line: send them together, or when
    // that is more than the buffer holds, at least the first line whole if it
    // fits, so that only lines longer than the buffer are ever split.
    if (buffer_.size() + lines.size() <= line_buffer_size) {
      buffer_.append(lines);
      lines = {};
    } else {
      const std::string_view first = lines.substr(0, lines.find('\n') + 1);
      if (buffer_.size() + first.size() <= line_buffer_size) {
        buffer_.append(first);
        lines.remove_prefix(first.size());
      }
    }
    flush_locked();
  }
  emit_locked(lines);
  buffer_locked(rest);
}

void Stream::write_lines(std::span<const std::string> lines) {
  std::lock_guard lock(mutex_);
  batch_.clear();
  batch_.append(buffer_);
  buffer_.clear();
  for (const std::string& line : lines) {
    // A batch that has grown past its bound goes out before the next line
    // joins it: many long lines waiting at once (a deep tree's records carry
    // whole paths) would otherwise be copied into one ever larger block.
    if (!batch_.empty() && batch_.size() + line.size() >= batch_bound) {
      emit_locked(batch_);
      batch_.clear();
    }
    batch_.append(line);
    batch_.push_back('\n');
  }
  emit_locked(batch_);
}

void Stream::flush() {
  std::lock_guard lock(mutex_);
  flush_locked();
}

bool Stream::try_write(std::string_view text) noexcept { return try_write({text}); }

bool Stream::try_write(std::initializer_list<std::string_view> pieces) noexcept {
  try {
    std::lock_guard lock(mutex_);
    bool ok = true;
    if (!buffer_.empty()) {
      ok = sink_.write(buffer_).ok;
      buffer_.clear();
    }
    for (const std::string_view piece : pieces) {
      if (!piece.empty()) ok = sink_.write(piece).ok && ok;
    }
    return ok;
  } catch (...) {
    return false;
  }
}

void Stream::flush_locked() {
  if (buffer_.empty()) return;
  const SinkResult result = sink_.write(buffer_);
  // Dropped even when the write failed: the failure is reported once, and the
  // last flush at exit must not meet the same bytes again.
  buffer_.clear();
  check_written(id_, result);
}

void Stream::emit_locked(std::string_view bytes) {
  if (bytes.empty()) return;
  check_written(id_, sink_.write(bytes));
}

void Stream::buffer_locked(std::string_view text) {
  if (text.empty()) return;
  if (buffer_.size() + text.size() > line_buffer_size) flush_locked();
  if (text.size() >= line_buffer_size) {
    emit_locked(text);
  } else {
    if (buffer_.capacity() < line_buffer_size) buffer_.reserve(line_buffer_size);
    buffer_.append(text);
  }
}

Stream& standard_output() {
  static Stream stream(StreamId::output, standard_sink(StreamId::output), true);
  return stream;
}

Stream& standard_error() {
  static Stream stream(StreamId::error, standard_sink(StreamId::error), false);
  return stream;
}

}  // namespace common
