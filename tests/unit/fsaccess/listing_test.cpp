// Listings of real directories in a fresh temporary folder.
#include "fsaccess/listing.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "common/os_error.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/native_path.hpp"
#include "temp_folder.hpp"

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "deep_chain_linux.hpp"
#endif

namespace {

using fsaccess::Listing;
using fsaccess::ListingRecord;
using fsaccess::ListingStepKind;
using fsaccess::NativePath;
using fsaccess::NativePathView;
using fsaccess::path_text;

#if defined(_WIN32)
constexpr std::uint32_t not_found_code = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr std::uint32_t not_found_code = ENOENT;
#endif

// "?" stands for a size that the record says it does not know.
std::string kind_and_size(const ListingRecord& record) {
  const fsaccess::EntryMetadata& m = record.metadata;
  const char* kind = m.is_link() ? "link" : m.is_directory() ? "dir" : "file";
  return std::string(kind) + " " + (record.size_known ? std::to_string(m.size) : "?");
}

// Every record of the listing by name text, or the listing failure.
std::expected<std::map<std::string, std::string>, common::OsError> list(
    NativePathView directory, fsaccess::ListingDetail detail = fsaccess::ListingDetail::full) {
  std::expected<Listing, common::OsError> listing = Listing::open(directory, detail);
  if (!listing) return std::unexpected(listing.error());
  std::map<std::string, std::string> entries;
  ListingRecord record;
  for (;;) {
    const fsaccess::ListingStep step = listing->next(record);
    if (step.kind == ListingStepKind::end) break;
    if (step.kind == ListingStepKind::read_failure) {
      ADD_FAILURE() << "read failure: " << common::os_error_text(step.error);
      break;
    }
    const bool fresh = entries.emplace(path_text(record.name), kind_and_size(record)).second;
    EXPECT_TRUE(fresh) << "listed twice: " << path_text(record.name);
  }
  // The end stays the end.
  EXPECT_EQ(listing->next(record).kind, ListingStepKind::end);
  return entries;
}

using Entries = std::map<std::string, std::string>;

class ListingTest : public fsaccess_test::TempFolder {};

// Only the host's own codes say that descriptors ran out: the walk and the
// visit ask this of every failed listing, the in-memory file system's too,
// whose Windows codes share numbers with errno values (24 is EMFILE).
TEST(OutOfDescriptors, OnlyTheHostsCodesSaySo) {
#if defined(_WIN32)
  const std::uint32_t out_of_descriptors[] = {4};  // ERROR_TOO_MANY_OPEN_FILES
  const common::ErrorDomain other_domain = common::ErrorDomain::posix;
#else
  const std::uint32_t out_of_descriptors[] = {EMFILE, ENFILE};
  const common::ErrorDomain other_domain = common::ErrorDomain::windows;
#endif
  for (const std::uint32_t code : out_of_descriptors) {
    EXPECT_TRUE(fsaccess::is_out_of_descriptors(common::OsError{code})) << code;
    EXPECT_FALSE(fsaccess::is_out_of_descriptors(common::OsError{code, other_domain})) << code;
  }
  EXPECT_FALSE(fsaccess::is_out_of_descriptors(common::OsError{not_found_code}));
}

TEST_F(ListingTest, ListsEveryEntryWithKindAndSize) {
  make_file("a.txt", 3);
  make_file("empty", 0);
  make_file("d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC\xF0\x9F\x98\x80.bin", 5);
  make_file(".hidden", 1);
  make_dir("sub");
  make_file("sub/inner", 7);
  make_dir("sub/deeper");

  const auto root = list(path());
  ASSERT_TRUE(root.has_value()) << common::os_error_text(root.error());
  EXPECT_EQ(*root, (Entries{{"a.txt", "file 3"},
                            {"empty", "file 0"},
                            {"d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC\xF0\x9F\x98\x80.bin", "file 5"},
                            {".hidden", "file 1"},
                            {"sub", "dir 0"}}));
  // A directory path with a trailing separator lists the same directory.
  const auto sub = list(path("sub") + NativePath(1, separator));
  ASSERT_TRUE(sub.has_value()) << common::os_error_text(sub.error());
  EXPECT_EQ(*sub, (Entries{{"inner", "file 7"}, {"deeper", "dir 0"}}));
}

TEST_F(ListingTest, KindsOnlyLeavesOutTheSizeOfRegularFilesAlone) {
  make_file("a", 3);
  make_dir("sub");
#if !defined(_WIN32)
  std::filesystem::create_symlink("a", path("to_file"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
#endif
  const auto entries = list(path(), fsaccess::ListingDetail::kinds_only);
  ASSERT_TRUE(entries.has_value()) << common::os_error_text(entries.error());
#if defined(_WIN32)
  // The search record carries the size whatever was asked for.
  EXPECT_EQ(*entries, (Entries{{"a", "file 3"}, {"sub", "dir 0"}}));
#else
  // Only the type of a regular file is told by the directory read; a link
  // is still known as one, with no size of its own, and other types are
  // queried as in a full listing.
  EXPECT_EQ(
      *entries,
      (Entries{{"a", "file ?"}, {"sub", "dir 0"}, {"to_file", "link 0"}, {"fifo", "file 0"}}));
#endif
}

TEST_F(ListingTest, EmptyDirectoryIsOpenAndEmpty) {
  make_dir("empty");
  const auto entries = list(path("empty"));
  ASSERT_TRUE(entries.has_value()) << common::os_error_text(entries.error());
  EXPECT_TRUE(entries->empty());
}

TEST_F(ListingTest, OpenFailures) {
  make_file("file", 4);
  struct Case {
    const char* what;
    NativePath directory;
    std::uint32_t code;  // 0: any failure
  };
  const Case cases[] = {
    {"empty path", NativePath(), not_found_code},
    {"missing directory", path("missing"), not_found_code},
    {"below a missing directory", path("missing/deeper"), not_found_code},
#if defined(_WIN32)
    // The platform reports ERROR_DIRECTORY or ERROR_PATH_NOT_FOUND by version.
    {"regular file", path("file"), 0},
#else
    {"regular file", path("file"), ENOTDIR},
#endif
  };
  for (const Case& c : cases) {
    const auto listing = Listing::open(c.directory);
    ASSERT_FALSE(listing.has_value()) << c.what;
    if (c.code != 0) {
      EXPECT_EQ(listing.error().code, c.code)
          << c.what << ": " << common::os_error_text(listing.error());
    } else {
      EXPECT_NE(listing.error().code, 0u) << c.what;
    }
  }
}

TEST_F(ListingTest, PathsLongerThanTheClassicLimit) {
  const std::string relative = make_long_chain();
  const NativePath deepest = path(relative);
  ASSERT_GT(deepest.size(), 360u);

  const auto entries = list(deepest);
  ASSERT_TRUE(entries.has_value()) << common::os_error_text(entries.error());
  EXPECT_EQ(*entries, (Entries{{"file", "file 11"}}));
  const auto parent = list(path(relative.substr(0, relative.size() - long_chain_name_length - 1)));
  ASSERT_TRUE(parent.has_value()) << common::os_error_text(parent.error());
  EXPECT_EQ(*parent, (Entries{{std::string(long_chain_name_length, 'f'), "dir 0"}}));
}

// Relative paths are resolved against the current directory for the platform
// call only.
TEST_F(ListingTest, RelativePaths) {
  make_dir("sub");
  make_file("sub/inner", 2);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(path());
  const auto dot = list(fsaccess::native_path_from_utf8("."));
  const auto sub = list(fsaccess::native_path_from_utf8("sub"));
  std::filesystem::current_path(previous);

  ASSERT_TRUE(dot.has_value()) << common::os_error_text(dot.error());
  EXPECT_EQ(*dot, (Entries{{"sub", "dir 0"}}));
  ASSERT_TRUE(sub.has_value()) << common::os_error_text(sub.error());
  EXPECT_EQ(*sub, (Entries{{"inner", "file 2"}}));
}

#if !defined(_WIN32)
TEST_F(ListingTest, PosixLinksAndSpecialFilesAsThemselves) {
  make_file("target", 100);
  make_dir("dir");
  std::filesystem::create_symlink("target", path("to_file"));
  std::filesystem::create_directory_symlink("dir", path("to_dir"));
  std::filesystem::create_symlink("nowhere/at/all", path("dangling"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // Names need not be UTF-8 on POSIX; the listing keeps their bytes.
  make_file("bad\xFFname", 4);

  std::expected<Listing, common::OsError> listing = Listing::open(path());
  ASSERT_TRUE(listing.has_value());
  Entries entries;
  ListingRecord record;
  bool saw_bad_name = false;
  while (listing->next(record).kind == ListingStepKind::record) {
    entries.emplace(path_text(record.name), kind_and_size(record));
    saw_bad_name = saw_bad_name || record.name == "bad\xFFname";
  }
  EXPECT_TRUE(saw_bad_name);
  EXPECT_EQ(entries, (Entries{{"target", "file 100"},
                              {"dir", "dir 0"},
                              {"to_file", "link 0"},
                              {"to_dir", "link 0"},
                              {"dangling", "link 0"},
                              {"fifo", "file 0"},
                              {"bad\xEF\xBF\xBDname", "file 4"}}));
}

TEST_F(ListingTest, PosixEntryRemovedAfterTheDirectoryReadIsSkipped) {
  for (const char* name : {"one", "two", "three", "four"}) make_file(name, 1);
  std::expected<Listing, common::OsError> listing = Listing::open(path());
  ASSERT_TRUE(listing.has_value());
  ListingRecord record;
  // The first step reads the whole small directory; the rest are removed after it.
  ASSERT_EQ(listing->next(record).kind, ListingStepKind::record);
  const std::string first = record.name;
  for (const char* name : {"one", "two", "three", "four"}) {
    if (name != first) std::filesystem::remove(path(name));
  }
  EXPECT_EQ(listing->next(record).kind, ListingStepKind::end);
}

// Past PATH_MAX the kernel refuses the whole path; the listing reaches it in
// steps, and the answer is the one the whole path would have given.
TEST_F(ListingTest, PosixPathsLongerThanTheSystemTakes) {
  for (const std::size_t length : {5000u, 30000u}) {
    SCOPED_TRACE(length);
    fsaccess_test::DeepChain chain(path(), length);
    chain.make_file("f", 7);
    chain.make_dir("sub");
    chain.make_symlink("f", "ln");
    chain.make_file("plain", 1);
    // A link among the leading directories is followed, as in any lookup.
    std::filesystem::create_directory_symlink(chain.first_name(), path("via"));
    const std::string below_first = chain.path().substr(path(chain.first_name()).size());
    const Entries deepest{{"f", "file 7"}, {"sub", "dir 0"}, {"ln", "link 0"}, {"plain", "file 1"}};
    ASSERT_GE(chain.path().size(), length);
    for (const NativePath& directory :
         {chain.path(), chain.path() + "/", chain.path() + "//sub/..", path("via") + below_first}) {
      ASSERT_GT(directory.size(), std::size_t{PATH_MAX});
      const auto entries = list(directory);
      ASSERT_TRUE(entries.has_value()) << common::os_error_text(entries.error());
      EXPECT_EQ(*entries, deepest);
    }
    const auto sub = list(chain.path() + "/sub");
    ASSERT_TRUE(sub.has_value()) << common::os_error_text(sub.error());
    EXPECT_TRUE(sub->empty());

    const std::pair<NativePath, std::uint32_t> failures[] = {
        {chain.path() + "/missing", ENOENT},
        {chain.path() + "/missing/deeper", ENOENT},
        {chain.path() + "/plain", ENOTDIR},
        {chain.path() + "/plain/", ENOTDIR},
        {chain.path() + "/plain/deeper", ENOTDIR},
        {chain.path() + "/" + std::string(5000, 'n'), ENAMETOOLONG},
    };
    for (const auto& [directory, code] : failures) {
      const auto listing = Listing::open(directory);
      ASSERT_FALSE(listing.has_value()) << directory.substr(chain.path().size());
      EXPECT_EQ(listing.error().code, code) << directory.substr(chain.path().size());
    }
    std::filesystem::remove(path("via"));
  }
}

// Drops to the unprivileged user when running as root, who could search
// anything; lists the directory and prints what it got. The exit status says
// whether that was the expected.
int list_unprivileged(const NativePath& directory, const Entries& expected) {
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
        setuid(nobody->pw_uid) != 0)
      return 2;
  }
  std::expected<Listing, common::OsError> listing = Listing::open(directory);
  if (!listing) return 3;
  Entries entries;
  ListingRecord record;
  for (fsaccess::ListingStep step = listing->next(record); step.kind != ListingStepKind::end;
       step = listing->next(record)) {
    if (step.kind == ListingStepKind::read_failure) return 4;
    entries.emplace(path_text(record.name), kind_and_size(record));
  }
  for (const auto& [name, what] : entries)
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
  return entries == expected ? 0 : 5;
}

// A folder that may be read but not searched: every entry's query fails, yet
// each entry is a record with the kind that the directory read told.
TEST_F(ListingTest, PosixFolderThatCanBeReadButNotSearched) {
  make_dir("locked");
  make_file("locked/file", 5);
  make_dir("locked/sub");
  std::filesystem::create_symlink("file", path("locked/link"));
  ASSERT_EQ(mkfifo(path("locked/fifo").c_str(), 0600), 0);
  ASSERT_EQ(chmod(path("locked").c_str(), 0444), 0);
  const Entries expected{
      {"file", "file ?"}, {"sub", "dir 0"}, {"link", "link ?"}, {"fifo", "file ?"}};
  EXPECT_EXIT(std::_Exit(list_unprivileged(path("locked"), expected)), testing::ExitedWithCode(0),
              "");
  chmod(path("locked").c_str(), 0755);
}

TEST_F(ListingTest, PosixDirectoryRemovedWhileOpenEndsItsListing) {
  make_dir("gone");
  std::expected<Listing, common::OsError> listing = Listing::open(path("gone"));
  ASSERT_TRUE(listing.has_value());
  std::filesystem::remove(path("gone"));
  ListingRecord record;
  EXPECT_EQ(listing->next(record).kind, ListingStepKind::end);
}
#endif

}  // namespace
