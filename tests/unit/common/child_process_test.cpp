#include "common/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/desktop.hpp"
#include "common/utf.hpp"

#if !defined(_WIN32)
#include <signal.h>

#include <fstream>
#endif

namespace common {
namespace {

using namespace std::chrono_literals;

NativeString native(std::string_view utf8) {
#if defined(_WIN32)
  return utf8_to_wide(utf8);
#else
  return NativeString(utf8);
#endif
}

NativeString beside_this_program(std::string_view name) {
  const std::expected<NativeString, OsError> self = own_program_path();
  EXPECT_TRUE(self.has_value());
  const std::size_t separator = self->find_last_of(native("/\\"));
  return self->substr(0, separator + 1) + native(name);
}

NativeString helper() { return beside_this_program(CHILD_HELPER_NAME); }

std::vector<NativeString> natives(std::initializer_list<std::string_view> texts) {
  std::vector<NativeString> out;
  for (std::string_view text : texts) out.push_back(native(text));
  return out;
}

enum class Stream { output, errors };

std::string read_all(ChildProcess& child, Stream stream) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const std::expected<std::size_t, OsError> got =
        stream == Stream::output ? child.read_output(buffer) : child.read_errors(buffer);
    EXPECT_TRUE(got.has_value()) << os_error_text(got.error());
    if (!got || *got == 0) return text;
    text.append(buffer, *got);
  }
}

// Whether the process has ended: gone, or (on Linux) a zombie that nobody
// has reaped yet.
bool has_ended(std::uint64_t id) {
#if defined(_WIN32)
  return !process_is_running(id);
#else
  if (kill(static_cast<pid_t>(id), 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
#endif
}

bool ends_within(std::uint64_t id, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!has_ended(id)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(ChildProcess, HandsTheChildExactlyItsArguments) {
  const std::vector<std::string> texts{"plain",
                                       "a b",
                                       "",
                                       "tab\there",
                                       "say \"hi\"",
                                       "trailing\\",
                                       "C:\\dir with\\",
                                       "\\\\\"x",
                                       "\"",
                                       "$HOME *",
                                       "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"};
  std::vector<NativeString> arguments{native("arguments")};
  for (const std::string& text : texts) arguments.push_back(native(text));
  std::expected<ChildProcess, OsError> child = ChildProcess::start(helper(), arguments);
  ASSERT_TRUE(child.has_value()) << os_error_text(child.error());
  const std::string output = read_all(*child, Stream::output);
  std::vector<std::string> received;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find('\0', start);
    received.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(received, texts);
  EXPECT_EQ(child->wait(), 0);
}

TEST(ChildProcess, ReadsOutputAndErrorsTogetherToTheirEnds) {
  // Far more than a pipe holds on each stream: a reader of one stream alone
  // would leave the child stuck on the other.
  constexpr int lines = 30000;
  std::expected<ChildProcess, OsError> child =
      ChildProcess::start(helper(), natives({"streams", std::to_string(lines)}));
  ASSERT_TRUE(child.has_value()) << os_error_text(child.error());
  std::string errors;
  std::thread error_reader([&] { errors = read_all(*child, Stream::errors); });
  const std::string output = read_all(*child, Stream::output);
  error_reader.join();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), lines);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), lines);
  EXPECT_TRUE(output.starts_with("out 0\nout 1\n"));
  EXPECT_TRUE(errors.ends_with("err " + std::to_string(lines - 1) + "\n"));
  EXPECT_EQ(child->wait(), 0);
}

TEST(ChildProcess, GivesTheChildsExitStatus) {
  for (const int status : {0, 1, 7, 100}) {
    std::expected<ChildProcess, OsError> child =
        ChildProcess::start(helper(), natives({"exit", std::to_string(status)}));
    ASSERT_TRUE(child.has_value()) << os_error_text(child.error());
    EXPECT_EQ(child->wait(), status);
    // After its end: the same status again, and terminate() does no harm.
    child->terminate();
    EXPECT_EQ(child->wait_for(0ms).value(), std::optional<int>(status));
  }
}

TEST(ChildProcess, TerminateEndsTheChildWhileAnotherThreadReads) {
  std::expected<ChildProcess, OsError> child = ChildProcess::start(helper(), natives({"sleep"}));
  ASSERT_TRUE(child.has_value()) << os_error_text(child.error());
  EXPECT_EQ(child->wait_for(50ms).value(), std::nullopt);
  std::string output = "not read";
  std::thread reader([&] { output = read_all(*child, Stream::output); });
  std::this_thread::sleep_for(50ms);
  child->terminate();
  reader.join();
  EXPECT_EQ(output, "");
  const std::expected<std::optional<int>, OsError> status = child->wait_for(10s);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(status->has_value());
  EXPECT_NE(**status, 0);
#if !defined(_WIN32)
  EXPECT_EQ(**status, 128 + SIGKILL);
#endif
  EXPECT_FALSE(process_is_running(child->id()));
}

TEST(ChildProcess, EndsTheChildWhenItGoes) {
  std::uint64_t id = 0;
  {
    std::expected<ChildProcess, OsError> child = ChildProcess::start(helper(), natives({"sleep"}));
    ASSERT_TRUE(child.has_value()) << os_error_text(child.error());
    id = child->id();
    EXPECT_TRUE(process_is_running(id));
    // A moved child is ended once, by its new owner.
    ChildProcess moved = std::move(*child);
  }
  EXPECT_FALSE(process_is_running(id));
}

TEST(ChildProcess, EndsWhenItsParentIsKilled) {
  std::expected<ChildProcess, OsError> parent = ChildProcess::start(helper(), natives({"parent"}));
  ASSERT_TRUE(parent.has_value()) << os_error_text(parent.error());
  std::string line;
  char unit = 0;
  while (parent->read_output(std::span(&unit, 1)) == 1 && unit != '\n') line += unit;
  const std::uint64_t grandchild = std::stoull(line);
  ASSERT_TRUE(process_is_running(grandchild));
  parent->terminate();
  EXPECT_NE(parent->wait(), 0);
  EXPECT_TRUE(ends_within(grandchild, 10s));
}

TEST(ChildProcess, ReportsAProgramThatIsMissing) {
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
  const NativeString missing = beside_this_program("no-such-program");
  const std::expected<ChildProcess, OsError> child = ChildProcess::start(missing, {});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), OsError{2});
  EXPECT_EQ(start_detached(missing, {}).error(), OsError{2});
}

TEST(ChildProcess, StartsADetachedProgram) {
  EXPECT_TRUE(start_detached(helper(), natives({"exit", "0"})));
}

}  // namespace
}  // namespace common
