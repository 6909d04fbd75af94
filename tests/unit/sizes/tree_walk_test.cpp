#include "sizes/tree_walk.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sizes/tree_total.hpp"
#include "support/memory_file_system.hpp"

namespace {

using sizes::TreeWalk;
using sizes::WalkItemKind;
using testing_support::MemoryFileSystem;
using testing_support::native;

#if defined(_WIN32)
constexpr const char* sep = "\\";
#else
constexpr const char* sep = "/";
#endif

// "/m" + "a" + "b" as the entry path rule joins them on this platform.
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) out += out.empty() ? part : sep + part;
  return out;
}

// Every item of a walk as one line: "E <depth> <path>" or "X <depth> <path or -> <code>".
std::vector<std::string> items_of(const MemoryFileSystem& fs, std::string_view root) {
  TreeWalk<MemoryFileSystem> walk(fs, native(root));
  std::vector<std::string> items;
  for (const auto* item = &walk.next(); item->kind != WalkItemKind::end; item = &walk.next()) {
    if (item->kind == WalkItemKind::entry) {
      items.push_back("E " + std::to_string(item->entry.depth) + " " +
                      fsaccess::path_text(item->entry.path));
    } else {
      items.push_back("X " + std::to_string(item->error.depth) + " " +
                      (item->error.path ? fsaccess::path_text(*item->error.path) : "-") + " " +
                      std::to_string(item->error.error.code));
    }
  }
  EXPECT_EQ(walk.next().kind, WalkItemKind::end) << "the end is final";
  return items;
}

std::uint64_t total_of(const MemoryFileSystem& fs, std::string_view root) {
  return sizes::tree_total(fs, native(root));
}

TEST(TreeWalk, YieldsPreOrderInListingOrderWithErrorsInPlace) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/z", 1);
  fs.add_directory("/m/r/b");
  fs.add_file("/m/r/b/f", 2);
  fs.add_directory("/m/r/locked");
  fs.fail_listing("/m/r/locked", testing_support::memory_access_denied);
  fs.add_file("/m/r/a", 4);
  fs.fail_reads("/m/r", 3, 1, testing_support::memory_error(59));

  EXPECT_EQ(items_of(fs, "/m/r"), (std::vector<std::string>{
                                      "E 0 /m/r",
                                      "E 1 " + joined({"/m/r", "z"}),
                                      "E 1 " + joined({"/m/r", "b"}),
                                      "E 2 " + joined({"/m/r", "b", "f"}),
                                      "E 1 " + joined({"/m/r", "locked"}),
                                      "X 1 " + joined({"/m/r", "locked"}) + " 5",
                                      "X 1 - 59",
                                      "E 1 " + joined({"/m/r", "a"}),
                                  }));
  EXPECT_EQ(total_of(fs, "/m/r"), 7u);
  EXPECT_EQ(fs.open_listings(), 0u);
}

TEST(TreeWalk, RootCases) {
  MemoryFileSystem fs;
  fs.add_file("/m/file", 42);
  fs.add_directory("/m/empty");
  fs.add_directory("/m/target");
  fs.add_file("/m/target/f", 5);
  fs.add_link("/m/dirlink", "/m/target", true);
  fs.add_link("/m/filelink", "/m/file", false, 9);
  fs.add_link("/m/dangling", "/m/nowhere", false);
  fs.add_directory("/m/unlistable");
  fs.add_file("/m/unlistable/f", 5);
  fs.fail_listing("/m/unlistable", testing_support::memory_access_denied);

  EXPECT_EQ(items_of(fs, "/m/file"), std::vector<std::string>{"E 0 /m/file"});
  EXPECT_EQ(total_of(fs, "/m/file"), 42u);
  EXPECT_EQ(items_of(fs, "/m/empty"), std::vector<std::string>{"E 0 /m/empty"});
  // A root link to a directory is walked through; entries carry the link's path.
  EXPECT_EQ(items_of(fs, "/m/dirlink"),
            (std::vector<std::string>{"E 0 /m/dirlink", "E 1 " + joined({"/m/dirlink", "f"})}));
  EXPECT_EQ(total_of(fs, "/m/dirlink"), 5u);
  // A root link to a file is not a regular file itself: nothing counts.
  EXPECT_EQ(items_of(fs, "/m/filelink"), std::vector<std::string>{"E 0 /m/filelink"});
  EXPECT_EQ(total_of(fs, "/m/filelink"), 0u);
  EXPECT_EQ(items_of(fs, "/m/dangling"), std::vector<std::string>{"X 0 /m/dangling 2"});
  EXPECT_EQ(items_of(fs, "/m/missing"), std::vector<std::string>{"X 0 /m/missing 2"});
  EXPECT_EQ(items_of(fs, "/m/unlistable"),
            (std::vector<std::string>{"E 0 /m/unlistable", "X 0 /m/unlistable 5"}));
  EXPECT_EQ(total_of(fs, "/m/unlistable"), 0u);
}

TEST(TreeWalk, LinksBelowTheRootAreYieldedButNeverEntered) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/f", 3);
  fs.add_link("/m/r/up", "/m/r", true);  // a cycle back to the root
  fs.add_link("/m/r/junction", "/m/big", true, 0, fsaccess::reparse_tag_mount_point);
  fs.add_link("/m/r/filelink", "/m/big/huge", false, 11);
  fs.add_file("/m/big/huge", 1000);

  EXPECT_EQ(items_of(fs, "/m/r").size(), 5u);
  EXPECT_EQ(total_of(fs, "/m/r"), 3u);
  EXPECT_EQ(fs.listings_opened(), 2u) << "only the root was listed, once per walk";
}

TEST(TreeWalk, ReparseTagWithoutNameSurrogateIsAnOrdinaryEntry) {
  constexpr std::uint32_t cloud_tag = 0x9000001A;  // a cloud placeholder
  MemoryFileSystem fs;
  fs.add_entry("/m/r/placeholder", {fsaccess::attribute_reparse_point, cloud_tag, 70, {}});
  fs.add_entry(
      "/m/r/dedup_dir",
      {fsaccess::attribute_reparse_point | fsaccess::attribute_directory, cloud_tag, 0, {}});
  fs.add_file("/m/r/dedup_dir/inner", 7);
  EXPECT_EQ(total_of(fs, "/m/r"), 77u);
}

TEST(TreeWalk, ListingThatKeepsFailingEnds) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 1);
  fs.add_file("/m/r/b", 2);
  fs.fail_reads("/m/r", 1, testing_support::forever, testing_support::memory_error(1117));
  auto items = items_of(fs, "/m/r");
  ASSERT_EQ(items.size(), 2 + fsaccess::max_consecutive_read_failures);
  EXPECT_EQ(items.back(), "X 1 - 1117");
  EXPECT_EQ(total_of(fs, "/m/r"), 1u);
}

TEST(TreeWalk, AFewFailedReadsInARowDoNotEndTheListing) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 1);
  fs.add_file("/m/r/b", 2);
  fs.fail_reads("/m/r", 1, fsaccess::max_consecutive_read_failures - 1,
                testing_support::memory_error(1117));
  EXPECT_EQ(total_of(fs, "/m/r"), 3u);
}

// A reference pre-order over the same file system, reading every listing to
// its end before descending, so it never holds more than one listing open.
void reference_walk(const MemoryFileSystem& fs, const std::string& path, int depth,
                    std::vector<std::string>& out) {
  std::vector<std::pair<std::string, bool>> children;
  {
    auto listing = fs.open_listing(native(path));
    if (!listing) {
      out.push_back("X " + std::to_string(depth) + " " + path + " " +
                    std::to_string(listing.error().code));
      return;
    }
    fsaccess::ListingRecord record;
    for (auto step = listing->next(record); step.kind != fsaccess::ListingStepKind::end;
         step = listing->next(record)) {
      if (step.kind == fsaccess::ListingStepKind::read_failure)
        children.emplace_back(
            "X " + std::to_string(depth + 1) + " - " + std::to_string(step.error.code), false);
      else
        children.emplace_back(joined({path, fsaccess::path_text(record.name)}),
                              record.metadata.is_directory());
    }
  }
  for (const auto& [child, is_dir] : children) {
    if (child.starts_with("X ")) {
      out.push_back(child);
      continue;
    }
    out.push_back("E " + std::to_string(depth + 1) + " " + child);
    if (is_dir) reference_walk(fs, child, depth + 1, out);
  }
}

TEST(TreeWalk, DeepTreeKeepsAtMostTheBoundOfListingsOpenAndTheSameOrder) {
  MemoryFileSystem fs;
  std::string path = "/m/r";
  std::uint64_t expected_total = 0;
  for (int level = 0; level < 25; ++level) {
    fs.add_file(path + "/before", level + 1);
    fs.add_directory(path + "/d");
    fs.add_file(path + "/after", 100);
    fs.add_directory(path + "/later");
    fs.add_file(path + "/later/x", 1000);
    expected_total += level + 1 + 100 + 1000;
    // Failed reads in the listings that get read into memory keep their places.
    if (level % 4 == 0) fs.fail_reads(path, 3, 2, testing_support::memory_error(21));
    path += "/d";
  }
  std::vector<std::string> expected{"E 0 /m/r"};
  reference_walk(fs, "/m/r", 0, expected);

  EXPECT_EQ(items_of(fs, "/m/r"), expected);
  EXPECT_EQ(fs.max_open_listings(), fsaccess::max_held_folders);
  // Folders held again to open "later" count among them.
  EXPECT_LE(fs.max_held_folders(), fsaccess::max_held_folders);
  EXPECT_EQ(total_of(fs, "/m/r"), expected_total);
  EXPECT_EQ(fs.held_folders(), 0u);
}

// A folder renamed while it is walked: its listing and its subfolders are
// what the folder held open holds, under the paths it had when it was met.
TEST(TreeWalk, AFolderRenamedWhileWalkedIsWalkedAsHeld) {
  MemoryFileSystem fs;
  fs.add_directory("/m/r/a/b");
  fs.add_file("/m/r/a/b/f", 5);
  fs.add_file("/m/r/a/g", 3);
  fs.add_file("/m/r/h", 1);
  fs.after_listing_opened("/m/r/a", [&] { fs.rename("/m/r/a", "/m/r/z"); });
  EXPECT_EQ(items_of(fs, "/m/r"), (std::vector<std::string>{
                                      "E 0 /m/r",
                                      "E 1 " + joined({"/m/r", "a"}),
                                      "E 2 " + joined({"/m/r", "a", "b"}),
                                      "E 3 " + joined({"/m/r", "a", "b", "f"}),
                                      "E 2 " + joined({"/m/r", "a", "g"}),
                                      "E 1 " + joined({"/m/r", "h"}),
                                  }));
  // The next walk meets it under its new name.
  EXPECT_EQ(total_of(fs, "/m/r"), 9u);
}

TEST(TreeTotal, AdditionWrapsModulo2To64) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/a", 18446744073709551615ull);
  EXPECT_EQ(total_of(fs, "/m/r"), 18446744073709551615ull);
  fs.add_file("/m/r/b", 2);
  EXPECT_EQ(total_of(fs, "/m/r"), 1u);
}

}  // namespace
