#include "sizes/subfolder_totals.hpp"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <optional>
#include <string>

#include "support/memory_file_system.hpp"

namespace {

using testing_support::MemoryFileSystem;
using testing_support::native;
using Totals = std::map<std::string, std::uint64_t>;

#if defined(_WIN32)
constexpr const char* sep = "\\";
#else
constexpr const char* sep = "/";
#endif

sizes::SipKey counting_key() {
  sizes::SipKey key;
  std::iota(key.begin(), key.end(), std::uint8_t{0});
  return key;
}

TEST(SipHash, MatchesTheReferenceVectors) {
  // From the SipHash paper: key 00..0f, messages 00, 00 01, ... of lengths 0..15.
  const std::uint64_t expected[] = {0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull,
                                    0x0d6c8009d9a94f5aull, 0x85676696d7fb7e2dull};
  std::string message;
  for (int length = 0; length < 4; ++length) {
    EXPECT_EQ(sizes::siphash24(counting_key(), message), expected[length]) << length;
    message.push_back(static_cast<char>(length));
  }
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back(static_cast<char>(i));
  EXPECT_EQ(sizes::siphash24(counting_key(), fifteen), 0xa129ca6149be45e5ull);
}

TEST(SubfolderTotals, SameKeyTakesTheLaterTotalAndConsumeYieldsEachOnce) {
  sizes::SubfolderTotals totals(counting_key());
  totals.insert("D:\\data\\a", 1);
  totals.insert("D:\\data\\b", 2);
  totals.insert("D:\\data\\a", 3);
  std::map<std::string, std::uint64_t> seen;
  totals.consume([&](std::string key, std::uint64_t total) {
    EXPECT_TRUE(seen.emplace(std::move(key), total).second);
  });
  EXPECT_EQ(seen, (std::map<std::string, std::uint64_t>{{"D:\\data\\a", 3}, {"D:\\data\\b", 2}}));
  EXPECT_EQ(totals.size(), 0u);
}

// The key text of the folder's entry as the entry path rule joins it here.
std::string key(std::string_view folder, std::string_view name) {
  return std::string(folder) + sep + std::string(name);
}

// Collects the folder's subfolder totals; the failure, if any, goes to *failure.
Totals collect(const MemoryFileSystem& fs, std::string_view folder,
               std::optional<sizes::FolderListingFailure>* failure = nullptr) {
  sizes::SubfolderTotals totals(counting_key());
  const auto collected = sizes::collect_subfolder_totals(fs, native(folder), totals);
  if (failure) {
    failure->reset();
    if (!collected) *failure = collected.error();
  } else {
    EXPECT_TRUE(collected) << "failed with code " << collected.error().error.code;
  }
  Totals seen;
  totals.consume(
      [&](std::string text, std::uint64_t total) { seen.emplace(std::move(text), total); });
  return seen;
}

TEST(CollectSubfolderTotals, OneLineForEachEntryThatIsADirectoryByAFreshQuery) {
  MemoryFileSystem fs;
  fs.add_file("/m/r/loose", 1000);  // lying in the folder: neither reported nor counted
  fs.add_file("/m/r/a/x", 1);
  fs.add_file("/m/r/a/y/z", 2);
  fs.add_directory("/m/r/empty");
  fs.add_directory("/m/r/locked");  // reported, with what could be read: nothing
  fs.fail_listing("/m/r/locked", testing_support::memory_access_denied);
  fs.add_directory("/m/r/unqueried");  // the directory test fails: passed over
  fs.fail_query("/m/r/unqueried", testing_support::memory_access_denied);
  fs.add_file("/m/elsewhere/t/big", 50);
  fs.add_link("/m/elsewhere/t/back", "/m/r", true);     // below the root: not entered
  fs.add_link("/m/r/to_dir", "/m/elsewhere/t", false);  // no directory bit on the record
  fs.add_link("/m/r/junction", "/m/elsewhere/t", true, 0, fsaccess::reparse_tag_mount_point);
  fs.add_link("/m/r/dangling", "/m/nowhere", true);
  fs.add_link("/m/r/to_file", "/m/r/loose", false);

  EXPECT_EQ(collect(fs, "/m/r"), (Totals{{key("/m/r", "a"), 3},
                                         {key("/m/r", "empty"), 0},
                                         {key("/m/r", "locked"), 0},
                                         {key("/m/r", "to_dir"), 50},
                                         {key("/m/r", "junction"), 50}}));
  EXPECT_EQ(fs.open_listings(), 0u);
}

TEST(CollectSubfolderTotals, TheFolderListingMustBeReadWhole) {
  MemoryFileSystem fs;
  fs.add_file("/m/file", 3);
  fs.add_directory("/m/denied");
  fs.fail_listing("/m/denied", testing_support::memory_access_denied);
  fs.add_file("/m/r/a/f", 4);
  fs.add_file("/m/r/b/f", 5);
  const common::OsError read_error = testing_support::memory_error(59);
  fs.fail_reads("/m/r", 1, 1, read_error);

  std::optional<sizes::FolderListingFailure> failure;
  const struct {
    const char* folder;
    sizes::FolderListingStage stage;
    common::OsError error;
    Totals kept;
  } cases[] = {
      {"/m/file", sizes::FolderListingStage::open, testing_support::memory_not_a_directory, {}},
      {"/m/denied", sizes::FolderListingStage::open, testing_support::memory_access_denied, {}},
      // What came before the failed read stays; nothing after it is read.
      {"/m/r", sizes::FolderListingStage::read, read_error, {{key("/m/r", "a"), 4}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collect(fs, c.folder, &failure), c.kept) << c.folder;
    ASSERT_TRUE(failure) << c.folder;
    EXPECT_EQ(failure->stage, c.stage) << c.folder;
    EXPECT_EQ(failure->error, c.error) << c.folder;
  }
  EXPECT_EQ(fs.open_listings(), 0u);
}

}  // namespace
