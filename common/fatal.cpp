#include "common/fatal.hpp"

#include <charconv>
#include <cstdint>

#include "common/streams.hpp"

namespace common {

namespace {

// Text in a caller's fixed buffer; what does not fit is dropped. The report
// is built here so that writing it needs no allocation.
class FixedText {
 public:
  FixedText(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}
  void append(std::string_view text) {
    const std::size_t room = capacity_ - size_;
    const std::size_t count = text.size() < room ? text.size() : room;
    text.copy(data_ + size_, count);
    size_ += count;
  }
  std::size_t room() const { return capacity_ - size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

template <class Out>
void append_decimal(Out& out, std::uint_least32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// "thread '<name>' failed at <file>:<line>:<column>:\n"
template <class Out>
void append_report_head(Out& out, std::string_view thread_name, const std::source_location& where) {
  out.append("thread '");
  out.append(thread_name);
  out.append("' failed at ");
  out.append(where.file_name());
  out.append(":");
  append_decimal(out, where.line());
  out.append(":");
  append_decimal(out, where.column());
  out.append(":\n");
}

constexpr std::size_t report_buffer_size = 4096;

}  // namespace

void fail(std::string message, std::source_location where) {
  throw Fatal(std::move(message), where);
}

void fail_os(std::string_view context, OsError error, std::source_location where) {
  std::string message(context);
  message += ": ";
  message += os_error_text(error);
  throw Fatal(std::move(message), where);
}

std::string fatal_report_text(std::string_view thread_name, const Fatal& fatal) {
  std::string text;
  append_report_head(text, thread_name, fatal.where());
  text += fatal.message();
  text += '\n';
  return text;
}

namespace {

void report(std::string_view thread_name, const std::source_location& where,
            std::string_view message) noexcept {
  char buffer[report_buffer_size];
  FixedText text(buffer, sizeof buffer);
  append_report_head(text, thread_name, where);
  Stream& error = standard_error();
  // The report goes out whole under one hold of the stream's lock: one write
  // when it fits the buffer, else the head and then the message straight from
  // where it already is, so that no other line can land inside it.
  if (message.size() + 1 <= text.room()) {
    text.append(message);
    text.append("\n");
    error.try_write(text.view());
  } else {
    error.try_write({text.view(), message, "\n"});
  }
}

}  // namespace

void report_fatal(std::string_view thread_name, const Fatal& fatal) noexcept {
  report(thread_name, fatal.where(), fatal.message());
}

void report_current_exception(std::string_view thread_name, std::source_location where) noexcept {
  try {
    throw;
  } catch (const Fatal& fatal) {
    report_fatal(thread_name, fatal);
  } catch (const std::exception& error) {
    char buffer[report_buffer_size];
    FixedText text(buffer, sizeof buffer);
    text.append("uncaught exception: ");
    text.append(error.what());
    report(thread_name, where, text.view());
  } catch (...) {
    report(thread_name, where, "uncaught exception of unknown type");
  }
}

}  // namespace common
