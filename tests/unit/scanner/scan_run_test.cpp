#include "scanner/scan_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/os_error.hpp"
#include "common/process.hpp"
#include "common/streams.hpp"
#include "support/memory_file_system.hpp"
#include "unit/scanner/scanner_test_support.hpp"

namespace scanner {
namespace {

using namespace scanner::testing;
using testing_support::MemoryFileSystem;
using testing_support::native;

struct RunOutput {
  std::vector<std::string> lines;
  std::string errors;
};

RunOutput run(const MemoryFileSystem& fs, std::string_view root, std::uint64_t max_depth,
              unsigned workers) {
  CapturingSink output_sink, error_sink;
  common::Stream output(common::StreamId::output, output_sink, true);
  common::Stream errors(common::StreamId::error, error_sink, false);
  // As many helpers as workers, as the program starts them.
  run_scan(fs, ScriptedClock{}, ScanSettings{native(root), max_depth, workers, workers}, output,
           errors);
  return {split_lines(output_sink.text()), error_sink.text()};
}

const std::string r = "/m/r";

// A chain r/d1/d2/d3, each directory holding one file.
MemoryFileSystem chain() {
  MemoryFileSystem fs;
  fs.add_file("/m/r/f", 1);
  fs.add_file("/m/r/d1/f", 10);
  fs.add_file("/m/r/d1/d2/f", 100);
  fs.add_file("/m/r/d1/d2/d3/f", 1000);
  return fs;
}

TEST(RunScan, VisitsEachDirectoryTwoToTheMinOfItsDepthAndMaxDepthTimes) {
  const std::vector<std::string> dirs = {r, shown(r, {"d1"}), shown(r, {"d1", "d2"}),
                                         shown(r, {"d1", "d2", "d3"})};
  const std::uint64_t file_sizes[] = {1, 10, 100, 1000};
  const std::uint64_t totals[] = {1111, 1110, 1100, 1000};
  for (std::uint64_t max_depth : {0, 1, 2, 3, 7}) {
    for (unsigned workers : {1u, 4u}) {
      auto out = run(chain(), r, max_depth, workers);
      ASSERT_GE(out.lines.size(), 2u);
      EXPECT_EQ(out.lines[out.lines.size() - 1], complete_line);
      EXPECT_EQ(out.lines[out.lines.size() - 2], complete_line);
      EXPECT_EQ(out.errors, "");

      std::vector<std::string> expected;
      for (std::size_t k = 0; k < dirs.size(); ++k) {
        const std::size_t times = std::size_t{1} << std::min<std::uint64_t>(k, max_depth);
        for (std::size_t i = 0; i < times; ++i) {
          expected.push_back(file_line(shown(dirs[k], {"f"}), dirs[k], file_sizes[k]));
          if (k + 1 < dirs.size())
            expected.push_back(subfolder_line(dirs[k], dirs[k + 1], totals[k + 1]));
        }
      }
      expected.push_back(complete_line);
      expected.push_back(complete_line);
      EXPECT_EQ(sorted(out.lines), sorted(expected))
          << "max depth " << max_depth << ", " << workers << " workers";
    }
  }
}

TEST(RunScan, ARootThatIsNoDirectoryGivesTheTwoCompleteRecordsOnly) {
  MemoryFileSystem fs;
  fs.add_file("/m/file", 3);
  for (const char* root : {"/m/file", "/m/missing", ""}) {
    auto out = run(fs, root, 1, 2);
    EXPECT_EQ(out.lines, (std::vector<std::string>{complete_line, complete_line})) << root;
    EXPECT_EQ(out.errors, "") << root;
  }
}

// The root's visit reports the folder it cannot list as it meets it; the
// folder's own WorkItem fails again, and its worker reports it once.
TEST(RunScan, AFolderThatCannotBeListedIsReportedByEachVisitThatMeetsItAndCountedAsDone) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 1);
  fs.add_directory("/m/r/locked");
  fs.add_file("/m/r/z", 2);
  fs.fail_listing("/m/r/locked", testing_support::memory_access_denied);
  auto out = run(fs, r, 1, 1);
  const std::string line = "Error visiting directory " + shown(r, {"locked"}) + ": " +
                           common::os_error_text(testing_support::memory_access_denied) + "\n";
  EXPECT_EQ(out.errors, line + line);
  EXPECT_EQ(out.lines, (std::vector<std::string>{file_line(shown(r, {"a"}), r, 1),
                                                 file_line(shown(r, {"z"}), r, 2), complete_line,
                                                 complete_line}));

  fs.fail_listing("/m/r", testing_support::memory_access_denied);
  auto root_failed = run(fs, r, 1, 1);
  EXPECT_EQ(root_failed.errors, "Error visiting directory " + r + ": " +
                                    common::os_error_text(testing_support::memory_access_denied) +
                                    "\n");
  EXPECT_EQ(root_failed.lines, (std::vector<std::string>{complete_line, complete_line}));
}

TEST(RunScan, AWorkerStoppedByAFatalFailureLeavesBothCompleteRecordsOut) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 1);
  fs.add_file("/m/r/ok/b", 2);
  fs.add_file("/m/r/bad/c", 3);
  fs.fail_reads("/m/r/bad", 0, 1, testing_support::memory_access_denied);
  for (unsigned workers : {1u, 3u}) {
    auto out = run(fs, r, 1, workers);  // returns: every sender is released all the same
    for (const auto& line : out.lines) EXPECT_NE(line, complete_line) << workers << " workers";
    // The first pass of the root ran before the failure below it.
    EXPECT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.front(), file_line(shown(r, {"a"}), r, 1));
  }
}

// A whole program whose one worker stops on a failed read: the monitor's
// report must be out before the run ends, which happens as soon as the
// channel closes.
int scan_with_a_failing_worker(int, char**) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 1);
  fs.fail_reads("/m/r", 0, 1, testing_support::memory_access_denied);
  CapturingSink output_sink, error_sink;
  common::Stream output(common::StreamId::output, output_sink, true);
  common::Stream errors(common::StreamId::error, error_sink, false);
  run_scan(fs, ScriptedClock{}, ScanSettings{native(r), 0, 1}, output, errors);
  return common::exit_success;
}

TEST(RunScanDeathTest, TheMonitorsReportIsWrittenBeforeTheRunEnds) {
  // A race: the report was lost in about one run in five, so it is run often.
  for (int run = 0; run < 20; ++run) {
    EXPECT_EXIT(common::run_main(scan_with_a_failing_worker, 0, nullptr),
                ::testing::ExitedWithCode(common::exit_success),
                ::testing::HasSubstr(
                    "\na worker thread stopped by a fatal failure; the scan is incomplete\n"))
        << "run " << run;
  }
}

}  // namespace
}  // namespace scanner
