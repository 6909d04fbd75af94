#pragma once
// Fatal failures: an operation that is not expected to fail throws Fatal; the
// entry point of the thread catches it, writes the fatal-error report on standard
// error and ends that thread (the main thread ends the process with status 101).
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "common/os_error.hpp"

namespace common {

inline constexpr int exit_fatal = 101;

class Fatal : public std::exception {
 public:
  Fatal(std::string message, std::source_location where)
      : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

// Fails with "<context>: <os error text>".
[[noreturn]] void fail_os(std::string_view context, OsError error,
                          std::source_location where = std::source_location::current());

// The report text: "thread '<name>' failed at <file>:<line>:<column>:\n<message>\n".
std::string fatal_report_text(std::string_view thread_name, const Fatal& fatal);

// Writes the report of a thread's fatal failure on standard error. Never throws;
// a failure to write the report itself is ignored, since there is nowhere left
// to report it.
void report_fatal(std::string_view thread_name, const Fatal& fatal) noexcept;

// Reports the exception being handled, for a catch (...) block at the entry
// point of a thread: a Fatal as report_fatal does, anything else by its what()
// text at the position of the catch. Never throws.
void report_current_exception(
    std::string_view thread_name,
    std::source_location where = std::source_location::current()) noexcept;

// Name used in reports for threads other than the main thread.
inline constexpr std::string_view unnamed_thread = "<unnamed>";

}  // namespace common
