#include "common/fatal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/process.hpp"
#include "common/streams.hpp"

namespace common {
namespace {

using testing::AllOf;
using testing::HasSubstr;

TEST(FatalReport, NamesTheThreadThePositionInTheProjectAndTheMessage) {
  const std::source_location where = std::source_location::current();
  const Fatal fatal("failed printing to stdout: broken\nsecond line", where);
  EXPECT_EQ(fatal_report_text("main", fatal),
            "thread 'main' failed at tests/unit/common/fatal_test.cpp:" +
                std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                ":\nfailed printing to stdout: broken\nsecond line\n");
}

TEST(FailOs, CarriesTheErrorTextAndTheCallersPosition) {
  std::uint_least32_t line = 0;
  try {
    // The failure must carry the line of the call, the line after this one.
    line = std::source_location::current().line() + 1;
    fail_os("cannot open x", OsError{2});
  } catch (const Fatal& fatal) {
    EXPECT_EQ(fatal.message(), "cannot open x: " + os_error_text({2}));
    EXPECT_EQ(fatal.where().line(), line);
    EXPECT_STREQ(fatal.where().file_name(), "tests/unit/common/fatal_test.cpp");
  }
  EXPECT_NE(line, 0u);
}

int failing_body(int, char**) { fail("boom"); }
int throwing_body(int, char**) { throw std::runtime_error("bad thing"); }
int returning_body(int, char**) {
  standard_output().write("a line without its line feed");
  return 3;
}

TEST(RunMainDeathTest, ReportsAFatalFailureOfMainAndEndsWith101) {
  EXPECT_EXIT(run_main(failing_body, 0, nullptr), testing::ExitedWithCode(exit_fatal),
              AllOf(HasSubstr("thread 'main' failed at tests/unit/common/fatal_test.cpp:"),
                    HasSubstr(":\nboom\n")));
}

TEST(RunMainDeathTest, ReportsAnyOtherEscapingException) {
  EXPECT_EXIT(run_main(throwing_body, 0, nullptr), testing::ExitedWithCode(exit_fatal),
              AllOf(HasSubstr("thread 'main' failed at common/"), HasSubstr("bad thing\n")));
}

// Longer than the report's own buffer, and than the unit in which pipes take
// bytes whole.
const std::string long_message = "long: " + std::string(20000, 'm') + " end";

int long_failure_among_other_lines(int, char**) {
  // The other thread outlives this frame, which the failure unwinds, so what it
  // writes to is shared, not on this stack.
  auto started = std::make_shared<std::atomic<bool>>(false);
  std::thread other([started] {
    for (;;) {
      standard_error().write("other line\n");
      *started = true;
    }
  });
  other.detach();
  while (!*started) std::this_thread::yield();
  fail(long_message);
}

TEST(RunMainDeathTest, ALongReportStaysWholeWhileAnotherThreadWritesLines) {
  // The head ends in ":\n" and the other thread's lines in "line\n": a line
  // landing anywhere inside the report breaks the match.
  EXPECT_EXIT(run_main(long_failure_among_other_lines, 0, nullptr),
              testing::ExitedWithCode(exit_fatal),
              AllOf(HasSubstr("thread 'main' failed at tests/unit/common/fatal_test.cpp:"),
                    HasSubstr(":\n" + long_message + "\n")));
}

TEST(RunMainDeathTest, EndsWithTheStatusTheBodyReturns) {
  EXPECT_EXIT(run_main(returning_body, 0, nullptr), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace common
