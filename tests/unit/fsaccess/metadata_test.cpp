// Metadata queries on real entries in a fresh temporary folder.
#include "fsaccess/metadata.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/os_error.hpp"
#include "describe.hpp"
#include "fsaccess/file_system.hpp"
#include "temp_folder.hpp"

#if !defined(_WIN32)
#include <climits>

#include "deep_chain_linux.hpp"
#endif

namespace {

using fsaccess::is_directory;
using fsaccess::is_regular_file;
using fsaccess::Links;
using fsaccess::NativePath;
using fsaccess::query_path_metadata;
using fsaccess_test::describe;

class MetadataTest : public fsaccess_test::TempFolder {};

TEST_F(MetadataTest, FilesAndDirectories) {
  make_file("file", 1234);
  make_dir("dir");
  for (Links links : {Links::follow, Links::dont_follow}) {
    const auto file = query_path_metadata(path("file"), links);
    ASSERT_TRUE(file.has_value()) << describe(file);
    EXPECT_TRUE(file->is_regular_file()) << describe(file);
    EXPECT_EQ(file->size, 1234u);
    EXPECT_TRUE(file->identity.known);

    const auto dir = query_path_metadata(path("dir"), links);
    ASSERT_TRUE(dir.has_value()) << describe(dir);
    EXPECT_TRUE(dir->is_directory()) << describe(dir);
    EXPECT_TRUE(dir->identity.known);
    EXPECT_NE(dir->identity, file->identity);
  }
}

TEST_F(MetadataTest, IdentityNamesTheFileReached) {
  make_dir("dir");
  make_file("dir/file", 1);
  make_file("other", 1);
  const auto direct = query_path_metadata(path("dir/file"), Links::follow);
  const auto roundabout = query_path_metadata(path("dir/../dir/./file"), Links::follow);
  const auto other = query_path_metadata(path("other"), Links::follow);
  ASSERT_TRUE(direct && roundabout && other);
  EXPECT_EQ(direct->identity, roundabout->identity);
  EXPECT_NE(direct->identity, other->identity);
}

TEST_F(MetadataTest, Failures) {
  make_file("file", 1);
#if defined(_WIN32)
  constexpr std::uint32_t missing_code = 2;      // ERROR_FILE_NOT_FOUND
  constexpr std::uint32_t missing_dir_code = 3;  // ERROR_PATH_NOT_FOUND
#else
  constexpr std::uint32_t missing_code = ENOENT;
  constexpr std::uint32_t missing_dir_code = ENOENT;
#endif
  struct Case {
    const char* what;
    NativePath path;
    std::uint32_t code;  // 0: any failure
  };
  const Case cases[] = {
      {"missing entry", path("missing"), missing_code},
      {"below a missing directory", path("missing/x"), missing_dir_code},
      {"empty path", NativePath(), 0},
  };
  for (const Case& c : cases) {
    for (Links links : {Links::follow, Links::dont_follow}) {
      const auto result = query_path_metadata(c.path, links);
      ASSERT_FALSE(result.has_value()) << c.what << ": " << describe(result);
      if (c.code != 0) {
        EXPECT_EQ(result.error().code, c.code) << c.what;
      }
    }
    EXPECT_FALSE(is_directory(c.path)) << c.what;
    EXPECT_FALSE(is_regular_file(c.path)) << c.what;
  }
}

TEST_F(MetadataTest, IsDirectoryAndIsRegularFile) {
  make_file("file", 1);
  make_dir("dir");
  EXPECT_TRUE(is_directory(path("dir")));
  EXPECT_FALSE(is_regular_file(path("dir")));
  EXPECT_TRUE(is_regular_file(path("file")));
  EXPECT_FALSE(is_directory(path("file")));
  // Every call asks afresh.
  std::filesystem::remove(std::filesystem::path(path("file")));
  EXPECT_FALSE(is_regular_file(path("file")));
}

TEST_F(MetadataTest, PathsLongerThanTheClassicLimit) {
  const std::string relative = make_long_chain();
  ASSERT_GT(path(relative).size(), 360u);

  const auto file = query_path_metadata(path(relative + "/file"), Links::follow);
  ASSERT_TRUE(file.has_value()) << describe(file);
  EXPECT_EQ(file->size, 11u);
  EXPECT_TRUE(is_directory(path(relative)));
}

TEST_F(MetadataTest, NonAsciiNames) {
  const std::string name = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
  make_file(name, 6);
  const auto file = query_path_metadata(path(name), Links::follow);
  ASSERT_TRUE(file.has_value()) << describe(file);
  EXPECT_EQ(file->size, 6u);
}

class LinkTest : public MetadataTest {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "Wine cannot create symbolic links and shows Unix links as their targets";
#endif
    MetadataTest::SetUp();
  }
};

TEST_F(LinkTest, FollowingAndNotFollowing) {
  make_file("target", 100);
  make_dir("dir");
  std::filesystem::create_symlink("target", std::filesystem::path(path("to_file")));
  std::filesystem::create_directory_symlink("dir", std::filesystem::path(path("to_dir")));
  std::filesystem::create_symlink("missing", std::filesystem::path(path("dangling")));

  const auto file_target = query_path_metadata(path("to_file"), Links::follow);
  ASSERT_TRUE(file_target.has_value()) << describe(file_target);
  EXPECT_TRUE(file_target->is_regular_file());
  EXPECT_EQ(file_target->size, 100u);
  EXPECT_EQ(file_target->identity, query_path_metadata(path("target"), Links::follow)->identity);

  const auto file_link = query_path_metadata(path("to_file"), Links::dont_follow);
  ASSERT_TRUE(file_link.has_value()) << describe(file_link);
  EXPECT_TRUE(file_link->is_link()) << describe(file_link);
  EXPECT_EQ(file_link->size, 0u);  // a link has no size of its own
  EXPECT_NE(file_link->identity, file_target->identity);

  const auto dir_target = query_path_metadata(path("to_dir"), Links::follow);
  ASSERT_TRUE(dir_target.has_value()) << describe(dir_target);
  EXPECT_TRUE(dir_target->is_directory()) << describe(dir_target);
  const auto dir_link = query_path_metadata(path("to_dir"), Links::dont_follow);
  ASSERT_TRUE(dir_link.has_value()) << describe(dir_link);
  EXPECT_TRUE(dir_link->is_link()) << describe(dir_link);
  EXPECT_TRUE(is_directory(path("to_dir")));
  EXPECT_TRUE(is_regular_file(path("to_file")));

  const auto dangling_target = query_path_metadata(path("dangling"), Links::follow);
  ASSERT_FALSE(dangling_target.has_value());
  EXPECT_EQ(dangling_target.error().code, static_cast<unsigned>(ENOENT));
  const auto dangling_link = query_path_metadata(path("dangling"), Links::dont_follow);
  ASSERT_TRUE(dangling_link.has_value()) << describe(dangling_link);
  EXPECT_TRUE(dangling_link->is_link());
  EXPECT_FALSE(is_directory(path("dangling")));
  EXPECT_FALSE(is_regular_file(path("dangling")));
}

#if !defined(_WIN32)
// The kind, size and error of an answer, which must not depend on how long
// the path was that reached the entry.
std::string answer(const std::expected<fsaccess::EntryMetadata, common::OsError>& result) {
  if (!result) return "error " + std::to_string(result.error().code);
  const char* kind = result->is_link() ? "link" : result->is_directory() ? "dir" : "file";
  return std::string(kind) + " " + std::to_string(result->size);
}

// Past PATH_MAX the kernel refuses the whole path; the query reaches it in
// steps. The same small layout sits in a folder with a short path and at the
// bottom of a deep chain, and every query gives the same answer in both.
TEST_F(LinkTest, PosixPathsLongerThanTheSystemTakesGiveTheAnswersOfShortOnes) {
  make_dir("short");
  fsaccess_test::DeepChain chain(path(), 30000);
  ASSERT_GE(chain.path().size(), 30000u);
  const std::string elsewhere = path("short");
  auto build = [&](auto&& make_file, auto&& make_dir, auto&& make_symlink) {
    make_file("f", 7);
    make_dir("sub");
    make_symlink("f", "ln");
    make_symlink("sub", "dl");
    make_symlink("nowhere", "dangling");
    make_symlink("dl/..", "up");
    make_symlink(elsewhere, "abs");  // the short folder itself, from both places
  };
  build([&](const std::string& n, std::size_t size) { make_file("short/" + n, size); },
        [&](const std::string& n) { make_dir("short/" + n); },
        [&](const std::string& target, const std::string& n) {
          std::filesystem::create_symlink(target, path("short/" + n));
        });
  build([&](const std::string& n, std::size_t size) { chain.make_file(n, size); },
        [&](const std::string& n) { chain.make_dir(n); },
        [&](const std::string& target, const std::string& n) { chain.make_symlink(target, n); });

  const char* const below[] = {"f",      "f/",       "f/x",      "//f",       "sub", "sub/",
                               "sub/..", "sub/../f", "./sub/.",  "ln",        "ln/", "dl",
                               "dl/",    "dl/../f",  "dangling", "dangling/", "up",  "up/f",
                               "abs/f",  "abs/dl/",  "missing",  "missing/x", "."};
  for (const char* rest : below) {
    for (Links links : {Links::follow, Links::dont_follow}) {
      const NativePath deep = chain.path() + "/" + rest;
      ASSERT_GT(deep.size(), std::size_t{PATH_MAX});
      const auto expected = query_path_metadata(elsewhere + "/" + rest, links);
      const auto got = query_path_metadata(deep, links);
      EXPECT_EQ(answer(got), answer(expected))
          << rest << (links == Links::follow ? " followed" : " not followed");
    }
    EXPECT_EQ(is_directory(chain.path() + "/" + rest), is_directory(elsewhere + "/" + rest))
        << rest;
    EXPECT_EQ(is_regular_file(chain.path() + "/" + rest), is_regular_file(elsewhere + "/" + rest))
        << rest;
  }
  // A long path reaching the short folder's own file is that very file.
  const auto through = query_path_metadata(chain.path() + "/abs/f", Links::follow);
  const auto direct = query_path_metadata(elsewhere + "/f", Links::follow);
  ASSERT_TRUE(through && direct);
  EXPECT_EQ(through->identity, direct->identity);
  // And the deepest directory itself, with and without a separator after it.
  EXPECT_TRUE(is_directory(chain.path()));
  EXPECT_TRUE(is_directory(chain.path() + "/"));
}
#endif

}  // namespace
