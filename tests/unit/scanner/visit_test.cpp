#include "scanner/visit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/fatal.hpp"
#include "common/thread.hpp"
#include "fsaccess/native_path.hpp"
#include "support/memory_file_system.hpp"
#include "unit/scanner/scanner_test_support.hpp"

namespace scanner {
namespace {

using namespace scanner::testing;
using testing_support::MemoryFileSystem;
using testing_support::native;

struct Queued {
  std::string path;
  std::uint64_t depth;
  friend bool operator==(const Queued&, const Queued&) = default;
};

void PrintTo(const Queued& q, std::ostream* os) { *os << "(" << q.path << ", " << q.depth << ")"; }

// Everything one visit did.
struct Outcome {
  std::optional<std::uint64_t> total;    // when it returned a total
  bool complete = false;                 // with the total
  std::optional<common::OsError> error;  // when it returned an error
  std::string errors;                    // what it reported
  std::optional<std::string> fatal;      // when it stopped by a fatal failure
  std::vector<std::string> records;      // in the order sent
  std::vector<Queued> queued;
  std::uint64_t pending = 0;
};

// Every test runs twice: with each visit reading for itself, and with a pool
// of helpers reading ahead of it, which must change nothing that it sends,
// queues, reports or returns.
unsigned helpers = 0;

class VisitDirectory : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { helpers = GetParam(); }
  void TearDown() override { helpers = 0; }
  // How many listings are open at once depends on how far helpers have read
  // ahead; it is checked without them.
  static bool reading_for_itself() { return helpers == 0; }
};

INSTANTIATE_TEST_SUITE_P(ReadAhead, VisitDirectory, ::testing::Values(0u, 4u),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("ByItself")
                                                  : "With" + std::to_string(info.param) + "Helpers";
                         });

Outcome visit(const MemoryFileSystem& fs, ScriptedClock& clock, std::string_view root,
              std::uint64_t max_depth, std::uint64_t depth = 0) {
  std::optional<ReadAheadPool> pool;
  if (helpers > 0) pool.emplace(helpers);
  RecordChannel channel;
  WorkQueue<MemoryFileSystem::Folder> queue;
  PendingCount pending{1};
  CapturingSink error_sink;
  common::Stream errors(common::StreamId::error, error_sink, false);
  Outcome outcome;
  try {
    auto result = visit_directory(fs, clock, native(root), depth, max_depth,
                                  VisitTargets{channel.sender, queue, pending, errors},
                                  pool ? &*pool : nullptr);
    if (result) {
      outcome.total = result->total;
      outcome.complete = result->complete;
    } else {
      outcome.error = result.error();
    }
  } catch (const common::Fatal& fatal) {
    outcome.fatal = fatal.message();
  }
  channel.sender.release();
  std::vector<std::string> batch;
  // A message may carry several records, one a line.
  while (channel.receiver.receive_all(batch)) {
    for (const std::string& message : batch) {
      const auto lines = split_lines(message + "\n");
      outcome.records.insert(outcome.records.end(), lines.begin(), lines.end());
    }
  }
  while (auto item = queue.take())
    outcome.queued.push_back({fsaccess::path_text(item->path), item->depth});
  outcome.pending = pending.load();
  outcome.errors = error_sink.text();
  return outcome;
}

Outcome visit(const MemoryFileSystem& fs, std::string_view root, std::uint64_t max_depth) {
  ScriptedClock clock;
  return visit(fs, clock, root, max_depth);
}

const std::string r = "/m/r";

// r: A (f, B), g — a subdirectory listed before a file, and an empty one below.
MemoryFileSystem small_tree() {
  MemoryFileSystem fs;
  fs.add_file("/m/r/A/f", 5);
  fs.add_directory("/m/r/A/B");
  fs.add_file("/m/r/g", 7);
  return fs;
}

TEST_P(VisitDirectory, SendsFirstPassFilesThenEachSubtreeFollowedByItsTotal) {
  auto outcome = visit(small_tree(), r, 0);
  ASSERT_EQ(outcome.total, 12u);
  EXPECT_TRUE(outcome.complete);
  EXPECT_EQ(outcome.errors, "");
  const std::string a = shown(r, {"A"});
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"g"}), r, 7),
                                 file_line(shown(r, {"A", "f"}), a, 5),
                                 subfolder_line(a, shown(r, {"A", "B"}), 0),
                                 subfolder_line(r, a, 5),
                             }));
}

TEST_P(VisitDirectory, QueuesSubdirectoriesOnlyWhileDepthIsBelowMaxDepth) {
  struct Case {
    std::uint64_t max_depth;
    std::vector<Queued> queued;
  };
  const Case cases[] = {
      {0, {}},
      {1, {{shown(r, {"A"}), 1}}},
      // A's own visit in the second pass runs at depth 1 and queues B.
      {2, {{shown(r, {"A"}), 1}, {shown(r, {"A", "B"}), 2}}},
      {18446744073709551615ull, {{shown(r, {"A"}), 1}, {shown(r, {"A", "B"}), 2}}},
  };
  const auto reference = visit(small_tree(), r, 0).records;
  for (const auto& c : cases) {
    auto outcome = visit(small_tree(), r, c.max_depth);
    EXPECT_EQ(outcome.total, 12u) << "max depth " << c.max_depth;
    // The max depth changes what is queued, never what is sent.
    EXPECT_EQ(outcome.records, reference) << "max depth " << c.max_depth;
    EXPECT_EQ(outcome.queued, c.queued) << "max depth " << c.max_depth;
    EXPECT_EQ(outcome.pending, 1 + c.queued.size()) << "max depth " << c.max_depth;
  }
}

TEST_P(VisitDirectory, AQueuedDirectoryIsVisitedAtItsOwnDepth) {
  ScriptedClock clock;
  const std::string a = shown(r, {"A"});
  auto outcome = visit(small_tree(), clock, a, 1, 1);
  EXPECT_EQ(outcome.total, 5u);
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"A", "f"}), a, 5),
                                 subfolder_line(a, shown(r, {"A", "B"}), 0),
                             }));
  EXPECT_TRUE(outcome.queued.empty());
}

TEST_P(VisitDirectory, MakesTheListingAndTheTypeQueriesAndNothingMore) {
  // Per file: is-directory and is-regular-file in the first pass, is-directory
  // in the second. Per subdirectory: the same when it is not queued, one query
  // less when it is, plus its own visit's is-directory test.
  struct Case {
    std::uint64_t max_depth;
    std::size_t queries;
  };
  for (const Case c : {Case{0, 1 + 3 * 3 + (3 + 1) * 2}, Case{5, 1 + 3 * 3 + (2 + 1) * 2}}) {
    MemoryFileSystem fs;
    fs.add_file("/m/r/a", 1);
    fs.add_file("/m/r/b", 2);
    fs.add_file("/m/r/c", 3);
    fs.add_directory("/m/r/d");
    fs.add_directory("/m/r/e");
    auto outcome = visit(fs, r, c.max_depth);
    EXPECT_EQ(outcome.total, 6u);
    EXPECT_EQ(fs.queries(), c.queries) << "max depth " << c.max_depth;
    // Without links no type test and no cycle check opens an entry.
    EXPECT_EQ(fs.entries_opened(), 0u) << "max depth " << c.max_depth;
    EXPECT_EQ(fs.listings_opened(), 3u);
    // Each listing is closed before the next one opens.
    if (reading_for_itself()) {
      EXPECT_EQ(fs.max_open_listings(), 1u);
    }
  }
}

TEST_P(VisitDirectory, APathThatIsNotADirectoryGivesZeroAndOpensNothing) {
  MemoryFileSystem fs;
  fs.add_file("/m/file", 9);
  fs.add_link("/m/dangling", "/m/nowhere", true);
  for (const char* path : {"/m/file", "/m/missing", "/m/dangling", ""}) {
    auto outcome = visit(fs, path, 3);
    EXPECT_EQ(outcome.total, 0u) << path;
    EXPECT_TRUE(outcome.records.empty()) << path;
    EXPECT_TRUE(outcome.queued.empty()) << path;
  }
  EXPECT_EQ(fs.listings_opened(), 0u);
}

TEST_P(VisitDirectory, TakesLinksByWhatTheyLeadToAndSizesFromTheListing) {
  MemoryFileSystem fs;
  fs.add_file("/m/t/big", 100);
  fs.add_file("/m/t/sub/x", 4);
  fs.add_link("/m/r/to_file", "/m/t/big", false, 3);  // listed with its own size
  fs.add_link("/m/r/to_dir", "/m/t/sub", true);
  fs.add_link("/m/r/junction", "/m/t/sub", true, 0, fsaccess::reparse_tag_mount_point);
  fs.add_link("/m/r/broken", "/m/t/none", false, 11);
  // A reparse point without the name-surrogate bit (a cloud placeholder) is a plain file.
  fsaccess::EntryMetadata placeholder;
  placeholder.attributes = fsaccess::attribute_reparse_point;
  placeholder.reparse_tag = 0x9000001A;
  placeholder.size = 20;
  fs.add_entry("/m/r/placeholder", placeholder);

  auto outcome = visit(fs, r, 1);
  // The tree behind both links is counted once for each path that reaches it.
  EXPECT_EQ(outcome.total, 3u + 4 + 4 + 20);
  const std::string to_dir = shown(r, {"to_dir"}), junction = shown(r, {"junction"});
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"to_file"}), r, 3),
                                 file_line(shown(r, {"placeholder"}), r, 20),
                                 file_line(shown(r, {"to_dir", "x"}), to_dir, 4),
                                 subfolder_line(r, to_dir, 4),
                                 file_line(shown(r, {"junction", "x"}), junction, 4),
                                 subfolder_line(r, junction, 4),
                             }));
  EXPECT_EQ(outcome.queued, (std::vector<Queued>{{to_dir, 1}, {junction, 1}}));
}

TEST_P(VisitDirectory, AFileListedWithoutItsSizeTakesItFromItsRegularFileQuery) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/plain", 9);
  fs.add_file("/m/t/big", 100);
  fs.add_link("/m/r/to_file", "/m/t/big", false, 3);
  fsaccess::EntryMetadata placeholder;
  placeholder.attributes = fsaccess::attribute_reparse_point;
  placeholder.reparse_tag = 0x9000001A;
  placeholder.size = 20;
  fs.add_entry("/m/r/placeholder", placeholder);
  {
    // The listing the visit asks for: only the plain file comes without a size.
    auto listing = fs.open_listing(native(r), fsaccess::ListingDetail::kinds_only);
    ASSERT_TRUE(listing);
    fsaccess::ListingRecord record;
    std::vector<std::string> unsized;
    while (listing->next(record).kind == fsaccess::ListingStepKind::record)
      if (!record.size_known) unsized.push_back(fsaccess::path_text(record.name));
    ASSERT_EQ(unsized, std::vector<std::string>{"plain"});
  }
  auto outcome = visit(fs, r, 0);
  EXPECT_EQ(outcome.total, 9u + 3 + 20);
  // The link keeps its own listed size, not its target's from the query.
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"plain"}), r, 9),
                                 file_line(shown(r, {"to_file"}), r, 3),
                                 file_line(shown(r, {"placeholder"}), r, 20),
                             }));
}

TEST_P(VisitDirectory, ALinkBackToADirectoryOnTheChainIsReportedEmptyAndNotEntered) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/d/f", 2);
  fs.add_link("/m/r/d/to_root", "/m/r", true);
  fs.add_link("/m/r/d/to_self", "/m/r/d", true);
  fs.add_link("/m/r/d/e/to_parent", "/m/r/d", true);
  auto outcome = visit(fs, r, 0);
  const std::string d = shown(r, {"d"}), e = shown(r, {"d", "e"});
  EXPECT_EQ(outcome.total, 2u);
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"d", "f"}), d, 2),
                                 subfolder_line(d, shown(r, {"d", "to_root"}), 0),
                                 subfolder_line(d, shown(r, {"d", "to_self"}), 0),
                                 subfolder_line(e, shown(r, {"d", "e", "to_parent"}), 0),
                                 subfolder_line(d, e, 0),
                                 subfolder_line(r, d, 2),
                             }));
  // Only links are opened: their three type tests each, and r and d once each
  // for their identities when a link is checked against the chain.
  EXPECT_EQ(fs.entries_opened(), 3 * 3 + 2u);
}

TEST_P(VisitDirectory, FindsCyclesThroughPlainDirectoriesAndLinksNotShownAsLinks) {
  // r\x leads to r\a\b, whose up leads to r\a: below x, up\b is x again
  // although nothing marks it as a link. Links either shown as such or not
  // (as Wine shows Unix symbolic links).
  for (const bool marked : {true, false}) {
    MemoryFileSystem fs;
    fs.add_file("/m/r/a/b/g", 2);
    auto link = [&](std::string_view path, std::string_view target) {
      if (marked)
        fs.add_link(path, target, true);
      else
        fs.add_hidden_link(path, target);
    };
    link("/m/r/a/b/up", "/m/r/a");
    link("/m/r/x", "/m/r/a/b");
    auto outcome = visit(fs, r, 0);
    const std::string a = shown(r, {"a"}), b = shown(r, {"a", "b"}), x = shown(r, {"x"}),
                      x_up = shown(r, {"x", "up"});
    EXPECT_EQ(outcome.total, 4u) << marked;
    EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                   file_line(shown(r, {"a", "b", "g"}), b, 2),
                                   subfolder_line(b, shown(r, {"a", "b", "up"}), 0),
                                   subfolder_line(a, b, 2),
                                   subfolder_line(r, a, 2),
                                   file_line(shown(r, {"x", "g"}), x, 2),
                                   subfolder_line(x_up, shown(r, {"x", "up", "b"}), 0),
                                   subfolder_line(x, x_up, 0),
                                   subfolder_line(r, x, 2),
                               }))
        << marked;
  }
}

TEST_P(VisitDirectory, DirectoriesWithEqualTimeStampsCostAQueryAndNothingElse) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/s/t/f", 3);
  fs.set_times("/m/r", {.creation = 5, .last_write = 6});
  fs.set_times("/m/r/s/t", {.creation = 5, .last_write = 6});
  auto outcome = visit(fs, r, 0);
  const std::string s = shown(r, {"s"}), t = shown(r, {"s", "t"});
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"s", "t", "f"}), t, 3),
                                 subfolder_line(s, t, 3),
                                 subfolder_line(r, s, 3),
                             }));
  // t's identity, and r's to compare it with.
  EXPECT_EQ(fs.entries_opened(), 2u);
}

// A directory that has left the chain counts no more, and one that joined it
// after others left is still found: a link to an earlier sibling is entered,
// stamps equal to that sibling's cost nothing, a link out of the tree is
// entered wherever it is met, and links to a directory entered after its
// sibling left and to the deepest directory are both cycles.
TEST_P(VisitDirectory, TheChainIsTheDirectoriesOnTheWayDownNow) {
  MemoryFileSystem fs;
  fs.add_file("/m/o/h", 1);
  fs.add_file("/m/r/a/f", 2);
  fs.add_link("/m/r/a/out", "/m/o", true);
  fs.add_link("/m/r/b/self", "/m/r/b", true);
  fs.add_link("/m/r/b/to_a", "/m/r/a", true);
  fs.add_file("/m/r/b/c/g", 3);
  fs.add_link("/m/r/b/c/back", "/m/r/b/c", true);
  fs.set_times("/m/r/a", {.creation = 5, .last_write = 6});
  fs.set_times("/m/r/b/c", {.creation = 5, .last_write = 6});
  auto outcome = visit(fs, r, 0);
  const std::string a = shown(r, {"a"}), a_out = shown(r, {"a", "out"}), b = shown(r, {"b"}),
                    to_a = shown(r, {"b", "to_a"}), to_a_out = shown(r, {"b", "to_a", "out"}),
                    c = shown(r, {"b", "c"});
  EXPECT_EQ(outcome.total, 9u);
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"a", "f"}), a, 2),
                                 file_line(shown(r, {"a", "out", "h"}), a_out, 1),
                                 subfolder_line(a, a_out, 1),
                                 subfolder_line(r, a, 3),
                                 subfolder_line(b, shown(r, {"b", "self"}), 0),
                                 file_line(shown(r, {"b", "to_a", "f"}), to_a, 2),
                                 file_line(shown(r, {"b", "to_a", "out", "h"}), to_a_out, 1),
                                 subfolder_line(to_a, to_a_out, 1),
                                 subfolder_line(b, to_a, 3),
                                 file_line(shown(r, {"b", "c", "g"}), c, 3),
                                 subfolder_line(c, shown(r, {"b", "c", "back"}), 0),
                                 subfolder_line(b, c, 3),
                                 subfolder_line(r, b, 6),
                             }));
  // Three type tests for each link met (on five paths), one more for each of
  // the three entered, and the identities of r, a, b and c, each asked once:
  // none for the stamps that c shares with a.
  EXPECT_EQ(fs.entries_opened(), 5 * 3 + 3 + 4u);
}

// r: a, s1 (x, s2 (y, s4 (w)), s2b (v)), s3 (z).
MemoryFileSystem tree_with_folders_at_two_levels() {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 1);
  fs.add_file("/m/r/s1/x", 2);
  fs.add_file("/m/r/s1/s2/y", 3);
  fs.add_file("/m/r/s1/s2/s4/w", 6);
  fs.add_file("/m/r/s1/s2b/v", 5);
  fs.add_file("/m/r/s3/z", 4);
  return fs;
}

// A folder that cannot be listed is reported by its own path as it is met and
// passed over; the folders beside and after it are visited and recorded, and
// none on the way down to it gets a SubfolderRecord.
TEST_P(VisitDirectory, AFolderThatCannotBeListedIsReportedAndPassedOver) {
  const std::string s1 = shown(r, {"s1"}), s2 = shown(r, {"s1", "s2"}),
                    s2b = shown(r, {"s1", "s2b"}), s3 = shown(r, {"s3"});
  const std::string denied = common::os_error_text(testing_support::memory_access_denied);
  struct Case {
    const char* unlistable;
    std::string shown_unlistable;
    std::vector<std::string> records;
    std::uint64_t total;
    std::vector<Queued> queued_at_max_depth_2;
  };
  const Case cases[] = {
      {"/m/r/s1",
       s1,
       {file_line(shown(r, {"a"}), r, 1), file_line(shown(r, {"s3", "z"}), s3, 4),
        subfolder_line(r, s3, 4)},
       1 + 4,
       {{s1, 1}, {s3, 1}}},
      {"/m/r/s1/s2",
       s2,
       {file_line(shown(r, {"a"}), r, 1), file_line(shown(r, {"s1", "x"}), s1, 2),
        file_line(shown(r, {"s1", "s2b", "v"}), s2b, 5), subfolder_line(s1, s2b, 5),
        file_line(shown(r, {"s3", "z"}), s3, 4), subfolder_line(r, s3, 4)},
       1 + 2 + 5 + 4,
       // Queued before its listing failed: its own WorkItem fails on its own.
       {{s1, 1}, {s3, 1}, {s2, 2}, {s2b, 2}}},
  };
  for (const auto& c : cases) {
    for (std::uint64_t max_depth : {0, 2}) {
      MemoryFileSystem fs = tree_with_folders_at_two_levels();
      fs.fail_listing(c.unlistable, testing_support::memory_access_denied);
      auto outcome = visit(fs, r, max_depth);
      EXPECT_EQ(outcome.total, c.total) << c.unlistable << ", max depth " << max_depth;
      EXPECT_FALSE(outcome.complete) << c.unlistable;
      EXPECT_EQ(outcome.records, c.records) << c.unlistable << ", max depth " << max_depth;
      EXPECT_EQ(outcome.errors,
                "Error visiting directory " + c.shown_unlistable + ": " + denied + "\n")
          << c.unlistable;
      const std::vector<Queued> queued =
          max_depth == 0 ? std::vector<Queued>{} : c.queued_at_max_depth_2;
      EXPECT_EQ(outcome.queued, queued) << c.unlistable << ", max depth " << max_depth;
      EXPECT_EQ(outcome.pending, 1 + queued.size()) << c.unlistable;
      EXPECT_EQ(fs.open_listings(), 0u);
    }
  }
}

TEST_P(VisitDirectory, ADirectoryThatCannotBeListedReturnsTheErrorAndSendsNothing) {
  MemoryFileSystem fs = tree_with_folders_at_two_levels();
  fs.fail_listing("/m/r", testing_support::memory_access_denied);
  auto outcome = visit(fs, r, 1);
  EXPECT_EQ(outcome.error, testing_support::memory_access_denied);
  EXPECT_TRUE(outcome.records.empty());
  EXPECT_TRUE(outcome.queued.empty());
  // Its caller reports it, against the path it asked for.
  EXPECT_EQ(outcome.errors, "");
}

TEST_P(VisitDirectory, AFailedReadInTheListingIsFatalWhenTheFirstPassReachesIt) {
  for (std::size_t failures : {std::size_t{1}, testing_support::forever}) {
    MemoryFileSystem fs;
    fs.add_file("/m/r/a", 1);
    fs.add_file("/m/r/b", 2);
    fs.fail_reads("/m/r", 1, failures, testing_support::memory_access_denied);
    auto outcome = visit(fs, r, 0);
    ASSERT_TRUE(outcome.fatal) << "failures " << failures;
    EXPECT_NE(outcome.fatal->find(common::os_error_text(testing_support::memory_access_denied)),
              std::string::npos)
        << *outcome.fatal;
    EXPECT_EQ(outcome.records, (std::vector<std::string>{file_line(shown(r, {"a"}), r, 1)}));
    EXPECT_EQ(fs.open_listings(), 0u);
  }
}

TEST_P(VisitDirectory, SendsProgressWhenAWholeSecondHasPassedSinceTheLastOne) {
  struct Case {
    const char* what;
    std::size_t entries;
    std::vector<std::uint64_t> readings;  // visit start, then per entry and after each send
    std::vector<double> progress;
  };
  const Case cases[] = {
      {"no time passes", 3, {0}, {}},
      {"a slow listing", 3, {0, second}, {1.0 / 3.0 * 100.0}},
      {"a single entry", 1, {0, second}, {100.0}},
      {"just under a second", 2, {0, second - 1, second - 1}, {}},
      {"measured from the reading after the send",
       4,
       {0, second, second + second / 2, 2 * second + second / 5, 2 * second + second / 2},
       {25.0, 75.0}},
      {"every entry", 2, {0, second, second, 2 * second, 2 * second}, {50.0, 100.0}},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    for (std::size_t i = 0; i < c.entries; ++i) fs.add_file("/m/r/f" + std::to_string(i), i);
    ScriptedClock clock{c.readings};
    auto outcome = visit(fs, clock, r, 0);
    std::vector<std::string> progress;
    for (const auto& record : outcome.records)
      if (record.starts_with("{\"progress\"")) progress.push_back(record);
    std::vector<std::string> expected;
    for (double p : c.progress) expected.push_back(progress_line(p));
    EXPECT_EQ(progress, expected) << c.what;
    // One reading to start, one per entry, one after each ProgressRecord.
    EXPECT_EQ(clock.reads, 1 + c.entries + c.progress.size()) << c.what;
  }
}

TEST_P(VisitDirectory, ProgressFollowsTheEntryItCountsAndEmptyListingsSendNone) {
  MemoryFileSystem fs;
  fs.add_directory("/m/r/empty");
  fs.add_file("/m/r/f", 1);
  // Every reading a second later than the one before.
  ScriptedClock clock;
  clock.readings.clear();
  for (std::uint64_t i = 0; i < 20; ++i) clock.readings.push_back(i * second);
  auto outcome = visit(fs, clock, r, 0);
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 progress_line(50.0),
                                 file_line(shown(r, {"f"}), r, 1),
                                 progress_line(100.0),
                                 subfolder_line(r, shown(r, {"empty"}), 0),
                             }));
}

TEST_P(VisitDirectory, FileRecordsAroundAProgressRecordKeepTheirPlaces) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> readings;  // visit start, then per entry and after each send
    std::vector<std::string> expected;
  };
  const std::string a = file_line(shown(r, {"a"}), r, 1);
  const std::string b = file_line(shown(r, {"b"}), r, 2);
  const std::string c = file_line(shown(r, {"c"}), r, 3);
  const Case cases[] = {
      {"after the first", {0, second, second}, {a, progress_line(1.0 / 3.0 * 100.0), b, c}},
      {"after the second", {0, 0, second, second}, {a, b, progress_line(2.0 / 3.0 * 100.0), c}},
      {"after the last", {0, 0, 0, second}, {a, b, c, progress_line(100.0)}},
      {"after each",
       {0, second, second, 2 * second, 2 * second, 3 * second},
       {a, progress_line(1.0 / 3.0 * 100.0), b, progress_line(2.0 / 3.0 * 100.0), c,
        progress_line(100.0)}},
  };
  for (const Case& test : cases) {
    MemoryFileSystem fs;
    fs.add_file("/m/r/a", 1);
    fs.add_file("/m/r/b", 2);
    fs.add_file("/m/r/c", 3);
    ScriptedClock clock{test.readings};
    EXPECT_EQ(visit(fs, clock, r, 0).records, test.expected) << test.what;
  }
}

TEST_P(VisitDirectory, DescendsThousandsOfLevelsOnAWorkerSizedStack) {
  constexpr int levels = 3000;
  MemoryFileSystem fs;
  std::string path = r;
  for (int i = 0; i < levels; ++i) path += "/d";
  fs.add_file(path + "/f", 1);
  std::optional<Outcome> outcome;
  auto thread =
      common::Thread::spawn(common::worker_stack_bytes, [&] { outcome = visit(fs, r, 0); });
  ASSERT_TRUE(thread);
  ASSERT_EQ(thread->join(), common::ThreadEnd::normal);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->total, 1u);
  ASSERT_EQ(outcome->records.size(), levels + 1u);
  EXPECT_TRUE(outcome->records.front().starts_with("{\"file\""));
  EXPECT_EQ(outcome->records.back(), subfolder_line(r, shown(r, {"d"}), 1));
  EXPECT_LE(fs.max_held_folders(), fsaccess::max_held_folders + 2 * (helpers + 1));
}

// Each level's later subfolder is met after the deep one: its folder, let go
// on the way down, is held again, and never more than the bound at once, also
// on the chains of ten levels below each later subfolder.
TEST_P(VisitDirectory, HoldsAtMostTheBoundOfFoldersOnADeepChain) {
  MemoryFileSystem fs;
  std::string path = r;
  for (int level = 0; level < 30; ++level) {
    fs.add_directory(path + "/d");
    fs.add_file(path + "/later/1/2/3/4/5/6/7/8/9/x", 1000);
    path += "/d";
  }
  fs.add_file(path + "/f", 1);
  auto outcome = visit(fs, r, 0);
  EXPECT_EQ(outcome.total, 30'001u);
  EXPECT_LE(fs.max_held_folders(), fsaccess::max_held_folders + 2 * (helpers + 1));
  EXPECT_EQ(fs.held_folders(), 0u);
}

// A folder renamed while it is visited: its entries are what the folder held
// open holds, under the paths it had when the visit met it.
TEST_P(VisitDirectory, AFolderRenamedWhileVisitedIsVisitedAsHeld) {
  MemoryFileSystem fs = small_tree();
  fs.add_file("/m/r/A/B/h", 2);
  fs.after_listing_opened("/m/r/A", [&] { fs.rename("/m/r/A", "/m/r/Z"); });
  auto outcome = visit(fs, r, 0);
  ASSERT_EQ(outcome.total, 14u);
  const std::string a = shown(r, {"A"});
  const std::string b = shown(r, {"A", "B"});
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(shown(r, {"g"}), r, 7),
                                 file_line(shown(r, {"A", "f"}), a, 5),
                                 file_line(shown(r, {"A", "B", "h"}), b, 2),
                                 subfolder_line(a, b, 2),
                                 subfolder_line(r, a, 7),
                             }));
}

// The records name the root as given and every entry below it by the entry
// path rule, also where that rule rewrites the root's separators, so that an
// entry's path does not start with the root's.
TEST_P(VisitDirectory, NamesTheRootAsGivenAndItsEntriesByTheEntryPathRule) {
#if defined(_WIN32)
  // An extended-length path is rebuilt with single separators.
  const std::string tree = R"(\\?\m\r)";
  const std::string given = R"(\\?\m\\r)";
  const auto below_root = [&](std::string_view name) { return shown(tree, {name}); };
#else
  // A root that ends with "/" is joined without another.
  const std::string tree = "/m/r";
  const std::string given = "/m/r//";
  const auto below_root = [&](std::string_view name) { return given + std::string(name); };
#endif
  MemoryFileSystem fs;
  fs.add_file(tree + "/A/f", 5);
  fs.add_directory(tree + "/A/B");
  fs.add_file(tree + "/g", 7);
  auto outcome = visit(fs, given, 0);
  ASSERT_EQ(outcome.total, 12u);
  const std::string a = below_root("A");
  EXPECT_EQ(outcome.records, (std::vector<std::string>{
                                 file_line(below_root("g"), given, 7),
                                 file_line(shown(a, {"f"}), a, 5),
                                 subfolder_line(a, shown(a, {"B"}), 0),
                                 subfolder_line(given, a, 5),
                             }));
}

// One listing is slow, so that helpers read far ahead of the visit while it
// waits, and another cannot be opened, so that its error is read ahead: the
// visit still sends, queues and reports exactly what it does reading for
// itself, in the same order, at every max depth.
TEST(VisitDirectoryReadAhead, ASlowListingAndAFailedOneChangeNothingThatTheVisitDoes) {
  const auto tree = [] {
    MemoryFileSystem fs;
    for (int i = 0; i < 6; ++i) {
      const std::string top = "/m/r/t" + std::to_string(i);
      fs.add_file(top + "/f", i);
      for (int j = 0; j < 5; ++j) {
        const std::string sub = top + "/s" + std::to_string(j);
        fs.add_file(sub + "/g", 10 * j);
        fs.add_file(sub + "/deeper/h", 100 * j);
      }
    }
    fs.fail_listing("/m/r/t2/s1", testing_support::memory_access_denied);
    fs.after_listing_opened("/m/r/t0/s0",
                            [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    return fs;
  };
  for (std::uint64_t max_depth : {0u, 2u}) {
    helpers = 0;
    const Outcome alone = visit(tree(), r, max_depth);
    helpers = 4;
    const Outcome ahead = visit(tree(), r, max_depth);
    helpers = 0;
    ASSERT_FALSE(alone.records.empty());
    ASSERT_NE(alone.errors, "");
    EXPECT_EQ(ahead.records, alone.records) << max_depth;
    EXPECT_EQ(ahead.errors, alone.errors) << max_depth;
    EXPECT_EQ(ahead.total, alone.total) << max_depth;
    EXPECT_EQ(ahead.complete, alone.complete) << max_depth;
    EXPECT_EQ(ahead.queued, alone.queued) << max_depth;
    EXPECT_EQ(ahead.pending, alone.pending) << max_depth;
  }
}

// The visits at work and the helpers reading for them are at most as many as
// the pool has helpers: a pool of one leaves no room beside a visit, which
// then reads every folder on its own thread, exactly as without a pool.
TEST(VisitDirectoryReadAhead, APoolWithNoRoomBesideTheVisitReadsNothingAhead) {
  MemoryFileSystem fs;
  std::mutex mutex;
  std::vector<std::thread::id> readers;
  const auto note_reader = [&] {
    std::lock_guard lock(mutex);
    readers.push_back(std::this_thread::get_id());
  };
  const std::vector<std::string> folders = {"/m/r", "/m/r/a", "/m/r/a/b", "/m/r/c", "/m/r/d"};
  for (const std::string& folder : folders) {
    fs.add_file(folder + "/f", 1);
    fs.after_listing_opened(folder, note_reader);
  }
  helpers = 1;
  ScriptedClock clock;
  const Outcome outcome = visit(fs, clock, r, 0);
  helpers = 0;
  EXPECT_EQ(outcome.total, folders.size());
  EXPECT_EQ(readers, std::vector<std::thread::id>(folders.size(), std::this_thread::get_id()));
}

}  // namespace
}  // namespace scanner
