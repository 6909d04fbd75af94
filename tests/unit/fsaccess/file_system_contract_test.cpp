// One suite over the real file system (a temporary folder) and the in-memory
// one of tests/support, on the same layouts: what the tests of the walk and the
// visit learn from the in-memory file system holds for the real one too.
//
// The in-memory file system answers with Windows codes on every host, marked
// as such, so under the Windows build its codes are checked against the real
// ones; natively the real file system is held to the POSIX codes. Each file
// system is held to the domain of its codes as well as to their numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/native_path.hpp"
#include "support/memory_file_system.hpp"
#include "temp_folder.hpp"

namespace {

using fsaccess::Links;
using fsaccess::ListingDetail;
using fsaccess::NativePath;

// The codes a file system may give for a failure: one, or a few where
// platform versions differ (unused places hold none_of_them).
inline constexpr std::uint32_t none_of_them = 0xFFFFFFFF;
struct Codes {
  std::uint32_t first, second = none_of_them, third = none_of_them;
  bool holds(std::uint32_t code) const { return code == first || code == second || code == third; }
};

struct FailureCodes {
  common::ErrorDomain domain;
  Codes listing_missing;  // also below a missing folder
  Codes listing_empty;
  Codes listing_regular_file;
  Codes query_missing;
  Codes query_below_missing;
  Codes query_empty;
};

// ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3, ERROR_INVALID_NAME 123,
// ERROR_DIRECTORY 267. A regular file opened as a listing gives 267 or 3 by
// Windows version, and 123 under Wine.
constexpr FailureCodes windows_codes{
    common::ErrorDomain::windows, {3}, {3}, {267, 3, 123}, {2}, {3}, {2, 3, 123}};
#if !defined(_WIN32)
constexpr FailureCodes posix_codes{
    common::ErrorDomain::posix, {ENOENT}, {ENOENT}, {ENOTDIR}, {ENOENT}, {ENOENT}, {ENOENT}};
#endif

// The real file system, in a fresh temporary folder.
class RealFileSystem : public fsaccess_test::TempFolder {
 protected:
  fsaccess::PlatformFileSystem file_system() const { return {}; }
  NativePath at(std::string_view relative = "") const { return path(relative); }
  void add_directory(std::string_view relative) { make_dir(relative); }
  void add_file(std::string_view relative, std::size_t size) { make_file(relative, size); }
  // A symbolic link to the entry at target.
  void add_link(std::string_view relative, std::string_view target) {
    std::filesystem::create_symlink(std::filesystem::path(path(target)),
                                    std::filesystem::path(path(relative)));
  }

  // A folder whose entries may be listed but not reached (read permission
  // without search permission; Windows has no such folder, and root reaches
  // everything anyway). Searchable again when the test ends.
  void make_unsearchable(std::string_view relative) {
#if !defined(_WIN32)
    unsearchable_ = std::filesystem::path(path(relative));
    std::filesystem::permissions(unsearchable_, std::filesystem::perms::owner_read);
#else
    (void)relative;
#endif
  }
  void TearDown() override {
    if (!unsearchable_.empty())
      std::filesystem::permissions(unsearchable_, std::filesystem::perms::owner_all);
    fsaccess_test::TempFolder::TearDown();
  }

#if defined(_WIN32)
  static constexpr const FailureCodes& codes = windows_codes;
  // The search record carries the size whatever the listing was asked for.
  static constexpr bool kinds_only_knows_file_sizes = true;
#else
  static constexpr const FailureCodes& codes = posix_codes;
  static constexpr bool kinds_only_knows_file_sizes = false;
#endif

 private:
  std::filesystem::path unsearchable_;
};

// The in-memory file system, with the layout below /m/t.
class InMemoryFileSystem : public ::testing::Test {
 protected:
  InMemoryFileSystem() { fs_.add_directory("/m/t"); }
  const testing_support::MemoryFileSystem& file_system() const { return fs_; }
  NativePath at(std::string_view relative = "") const {
    return testing_support::native(text(relative));
  }
  void add_directory(std::string_view relative) { fs_.add_directory(text(relative)); }
  void add_file(std::string_view relative, std::size_t size) { fs_.add_file(text(relative), size); }
  void add_link(std::string_view relative, std::string_view target) {
    fs_.add_link(text(relative), text(target), false);
  }
  // Its entries refuse every query, and its subfolders their listings.
  void make_unsearchable(std::string_view relative) {
    fs_.fail_query(text(relative) + "/f", testing_support::memory_access_denied);
    fs_.fail_query(text(relative) + "/d", testing_support::memory_access_denied);
    fs_.fail_listing(text(relative) + "/d", testing_support::memory_access_denied);
  }

  static constexpr const FailureCodes& codes = windows_codes;
  // It leaves file sizes out as a POSIX listing does, on every host, so that
  // the code that takes them from its own query is tested in both builds.
  static constexpr bool kinds_only_knows_file_sizes = false;

 private:
  static std::string text(std::string_view relative) {
    return relative.empty() ? "/m/t" : "/m/t/" + std::string(relative);
  }
  testing_support::MemoryFileSystem fs_;
};

template <class World>
class FileSystemContract : public World {
 protected:
  // A record's kind and size, "?" for a size the record says it does not know.
  static std::string describe(const fsaccess::ListingRecord& record) {
    const fsaccess::EntryMetadata& m = record.metadata;
    const char* kind = m.is_link() ? "link" : m.is_directory() ? "dir" : "file";
    return std::string(kind) + " " + (record.size_known ? std::to_string(m.size) : "?");
  }

  // Every record of the listing by name, or the failure to open it.
  std::expected<std::map<std::string, std::string>, common::OsError> list(
      const NativePath& directory, ListingDetail detail = ListingDetail::full) {
    auto listing = this->file_system().open_listing(directory, detail);
    if (!listing) return std::unexpected(listing.error());
    return list_all(*listing);
  }

  template <class Listing>
  std::map<std::string, std::string> list_all(Listing& listing) {
    std::map<std::string, std::string> entries;
    fsaccess::ListingRecord record;
    for (;;) {
      const fsaccess::ListingStep step = listing.next(record);
      if (step.kind == fsaccess::ListingStepKind::end) break;
      if (step.kind == fsaccess::ListingStepKind::read_failure) {
        ADD_FAILURE() << "read failure: " << common::os_error_text(step.error);
        break;
      }
      if (record.metadata.is_link())
        links_.emplace(fsaccess::path_text(record.name), record.metadata);
      const bool fresh = entries.emplace(fsaccess::path_text(record.name), describe(record)).second;
      EXPECT_TRUE(fresh) << "listed twice: " << fsaccess::path_text(record.name);
    }
    return entries;
  }

  void build_common_layout() {
    this->add_file("a.txt", 3);
    this->add_file("empty", 0);
    this->add_file(".hidden", 1);
    this->add_directory("sub");
    this->add_file("sub/inner", 7);
    this->add_directory("void");
  }

  static void expect_code(const common::OsError& error, const Codes& codes, const char* what) {
    EXPECT_TRUE(error.domain == World::codes.domain && codes.holds(error.code))
        << what << ": " << common::os_error_text(error);
  }

  std::map<std::string, fsaccess::EntryMetadata> links_;  // link records of the last listings
};

// Fakes that each get one primitive wrong: the concept turns every one of
// them away, so the walk and the visit reject them at compile time.
namespace wrong_fakes {

using Answer = std::expected<fsaccess::EntryMetadata, common::OsError>;

struct GoodFolder {
  bool held() const { return false; }
  bool worth_keeping() const { return false; }
  GoodFolder detached() const { return {}; }
};
struct GoodListing {
  fsaccess::ListingStep next(fsaccess::ListingRecord&) { return {fsaccess::ListingStepKind::end}; }
  const GoodFolder& folder() const { return folder_; }
  GoodFolder into_folder() && { return folder_; }
  GoodFolder folder_;
};
// A listing that cannot hand over the folder it holds.
struct ListingWithoutFolder {
  fsaccess::ListingStep next(fsaccess::ListingRecord&) { return {fsaccess::ListingStepKind::end}; }
};
struct ListingWithoutSteps {
  bool next(fsaccess::ListingRecord&) { return false; }
};
struct UnmovableListing : GoodListing {
  UnmovableListing() = default;
  UnmovableListing(UnmovableListing&&) = delete;
};

// The queries for an entry of a held folder.
template <class L>
struct RelativeForms {
  using FolderType = GoodFolder;
  std::expected<GoodFolder, common::OsError> open_folder(fsaccess::NativePathView) const {
    return {};
  }
  Answer query_entry_metadata(const GoodFolder&, fsaccess::NativePathView, fsaccess::NativePathView,
                              Links) const {
    return {};
  }
  Answer query_entry_attributes(const GoodFolder&, fsaccess::NativePathView,
                                fsaccess::NativePathView) const {
    return {};
  }
  std::expected<L, common::OsError> open_listing(const GoodFolder&, fsaccess::NativePathView,
                                                 fsaccess::NativePathView, ListingDetail) const {
    return L{};
  }
};

template <class L>
struct Base : RelativeForms<L> {
  using ListingType = L;
  using RelativeForms<L>::open_listing;
  Answer query_path_metadata(fsaccess::NativePathView, Links) const { return {}; }
  Answer query_path_attributes(fsaccess::NativePathView) const { return {}; }
  std::expected<L, common::OsError> open_listing(fsaccess::NativePathView, ListingDetail) const {
    return L{};
  }
};

struct WithoutAttributesQuery : RelativeForms<GoodListing> {
  using ListingType = GoodListing;
  using RelativeForms<GoodListing>::open_listing;
  Answer query_path_metadata(fsaccess::NativePathView, Links) const { return {}; }
  std::expected<GoodListing, common::OsError> open_listing(fsaccess::NativePathView,
                                                           ListingDetail) const {
    return GoodListing{};
  }
};
struct WithoutListingType : RelativeForms<GoodListing> {
  Answer query_path_metadata(fsaccess::NativePathView, Links) const { return {}; }
  Answer query_path_attributes(fsaccess::NativePathView) const { return {}; }
};
// Path queries only, as before folders were held.
struct WithoutRelativeForms {
  using ListingType = GoodListing;
  Answer query_path_metadata(fsaccess::NativePathView, Links) const { return {}; }
  Answer query_path_attributes(fsaccess::NativePathView) const { return {}; }
  std::expected<GoodListing, common::OsError> open_listing(fsaccess::NativePathView,
                                                           ListingDetail) const {
    return GoodListing{};
  }
};
// Queries that only work on a mutable file system.
struct WithMutableQueries : Base<GoodListing> {
  Answer query_path_attributes(fsaccess::NativePathView) { return {}; }
};
struct WithOptionalAnswers : Base<GoodListing> {
  std::optional<fsaccess::EntryMetadata> query_path_metadata(fsaccess::NativePathView,
                                                             Links) const {
    return {};
  }
};

static_assert(fsaccess::FileSystem<Base<GoodListing>>);
static_assert(!fsaccess::FileSystem<Base<ListingWithoutSteps>>);
static_assert(!fsaccess::FileSystem<WithoutAttributesQuery>);
static_assert(!fsaccess::FileSystem<WithoutRelativeForms>);
static_assert(!fsaccess::FileSystem<Base<ListingWithoutFolder>>);
static_assert(!fsaccess::FileSystem<WithoutListingType>);
static_assert(!fsaccess::FileSystem<WithMutableQueries>);
static_assert(!fsaccess::FileSystem<WithOptionalAnswers>);
static_assert(!fsaccess::DirectoryListing<UnmovableListing>);

}  // namespace wrong_fakes

using FileSystems = ::testing::Types<RealFileSystem, InMemoryFileSystem>;
TYPED_TEST_SUITE(FileSystemContract, FileSystems);

TYPED_TEST(FileSystemContract, AListingYieldsEveryEntryButDotAndDotDot) {
  this->build_common_layout();
  const auto top = this->list(this->at());
  ASSERT_TRUE(top.has_value()) << common::os_error_text(top.error());
  EXPECT_EQ(*top, (std::map<std::string, std::string>{{"a.txt", "file 3"},
                                                      {"empty", "file 0"},
                                                      {".hidden", "file 1"},
                                                      {"sub", "dir 0"},
                                                      {"void", "dir 0"}}));
  const auto sub = this->list(this->at("sub"));
  ASSERT_TRUE(sub.has_value()) << common::os_error_text(sub.error());
  EXPECT_EQ(*sub, (std::map<std::string, std::string>{{"inner", "file 7"}}));
  const auto empty = this->list(this->at("void"));
  ASSERT_TRUE(empty.has_value()) << common::os_error_text(empty.error());
  EXPECT_TRUE(empty->empty());
}

TYPED_TEST(FileSystemContract, WhichSizesEachListingDetailKnows) {
  this->build_common_layout();
  const auto full = this->list(this->at(), ListingDetail::full);
  ASSERT_TRUE(full.has_value()) << common::os_error_text(full.error());
  const auto kinds = this->list(this->at(), ListingDetail::kinds_only);
  ASSERT_TRUE(kinds.has_value()) << common::os_error_text(kinds.error());
  // Directories keep their (empty) size in both; regular files lose theirs
  // only where the listing cannot tell them without asking.
  const bool sized = TypeParam::kinds_only_knows_file_sizes;
  EXPECT_EQ(full->at("a.txt"), "file 3");
  EXPECT_EQ(kinds->at("a.txt"), sized ? "file 3" : "file ?");
  EXPECT_EQ(kinds->at("empty"), sized ? "file 0" : "file ?");
  EXPECT_EQ(kinds->at("sub"), "dir 0");
  EXPECT_EQ(kinds->size(), full->size());
}

TYPED_TEST(FileSystemContract, ALinksRecordCarriesTheLinkItself) {
#if defined(_WIN32)
  GTEST_SKIP() << "Wine cannot create symbolic links and shows Unix links as their targets";
#endif
  this->build_common_layout();
  this->add_link("to_file", "a.txt");
  this->add_link("to_dir", "sub");
  this->add_link("dangling", "nowhere");
  for (ListingDetail detail : {ListingDetail::full, ListingDetail::kinds_only}) {
    const auto top = this->list(this->at(), detail);
    ASSERT_TRUE(top.has_value()) << common::os_error_text(top.error());
    // No size of its own, whatever the detail: a link adds nothing (on POSIX
    // its st_size, the length of its target text, is no data of the tree).
    EXPECT_EQ(top->at("to_file"), "link 0");
    EXPECT_EQ(top->at("to_dir"), "link 0");
    EXPECT_EQ(top->at("dangling"), "link 0");
  }
  for (const auto& [name, metadata] : this->links_) {
    EXPECT_EQ(metadata.reparse_tag, fsaccess::reparse_tag_symlink) << name;
    EXPECT_FALSE(metadata.is_directory()) << name;
    EXPECT_FALSE(metadata.is_regular_file()) << name;
  }
  // Queries that follow reach the target; those that do not see the link.
  const auto& fs = this->file_system();
  const auto followed = fs.query_path_metadata(this->at("to_dir"), Links::follow);
  ASSERT_TRUE(followed.has_value());
  EXPECT_TRUE(followed->is_directory());
  const auto own = fs.query_path_metadata(this->at("to_dir"), Links::dont_follow);
  ASSERT_TRUE(own.has_value());
  EXPECT_TRUE(own->is_link());
  EXPECT_TRUE(fsaccess::is_directory(fs, this->at("to_dir")));
  EXPECT_TRUE(fsaccess::is_regular_file(fs, this->at("to_file")));
  EXPECT_FALSE(fs.query_path_metadata(this->at("dangling"), Links::follow).has_value());
  const auto sub = this->list(this->at("to_dir"));
  ASSERT_TRUE(sub.has_value()) << common::os_error_text(sub.error());
  EXPECT_EQ(*sub, (std::map<std::string, std::string>{{"inner", "file 7"}}));
}

TYPED_TEST(FileSystemContract, FailuresOfMissingAndEmptyPathsAndOfAFileAsAListing) {
  this->build_common_layout();
  const FailureCodes& codes = TypeParam::codes;
  const struct {
    const char* what;
    NativePath directory;
    Codes codes;
  } listings[] = {
      {"missing", this->at("missing"), codes.listing_missing},
      {"below a missing folder", this->at("missing/deeper"), codes.listing_missing},
      {"empty path", NativePath(), codes.listing_empty},
      {"regular file", this->at("a.txt"), codes.listing_regular_file},
  };
  for (const auto& c : listings) {
    const auto listing = this->list(c.directory);
    ASSERT_FALSE(listing.has_value()) << c.what;
    this->expect_code(listing.error(), c.codes, c.what);
  }
  const struct {
    const char* what;
    NativePath path;
    Codes codes;
  } queries[] = {
      {"missing", this->at("missing"), codes.query_missing},
      {"below a missing folder", this->at("missing/deeper"), codes.query_below_missing},
      {"empty path", NativePath(), codes.query_empty},
  };
  const auto& fs = this->file_system();
  for (const auto& c : queries) {
    for (Links links : {Links::follow, Links::dont_follow}) {
      const auto result = fs.query_path_metadata(c.path, links);
      ASSERT_FALSE(result.has_value()) << c.what;
      this->expect_code(result.error(), c.codes, c.what);
    }
    EXPECT_FALSE(fsaccess::is_directory(fs, c.path)) << c.what;
    EXPECT_FALSE(fsaccess::is_regular_file(fs, c.path)) << c.what;
  }
}

// The queries for an entry of a held folder give what the path queries give
// for its path, wherever the folder came from: opened by path, kept from its
// listing, or not held at all.
TYPED_TEST(FileSystemContract, EntriesOfAHeldFolderAnswerAsTheirPaths) {
  this->build_common_layout();
  std::vector<std::string> top_names = {"a.txt", "empty",   ".hidden", "sub",
                                        "void",  "missing", "locked"};
#if !defined(_WIN32)
  this->add_link("to_file", "a.txt");
  this->add_link("to_dir", "sub");
  this->add_link("dangling", "nowhere");
  top_names.insert(top_names.end(), {"to_file", "to_dir", "dangling"});
#endif
  this->add_directory("locked");
  this->add_file("locked/f", 5);
  this->add_directory("locked/d");
  this->make_unsearchable("locked");

  const auto& fs = this->file_system();
  using Folder = typename std::remove_cvref_t<decltype(fs)>::FolderType;
  const auto same = [](const auto& by_folder, const auto& by_path, const std::string& what) {
    ASSERT_EQ(by_folder.has_value(), by_path.has_value()) << what;
    if (!by_path) {
      EXPECT_EQ(by_folder.error(), by_path.error()) << what;
      return;
    }
    EXPECT_EQ(by_folder->attributes, by_path->attributes) << what;
    EXPECT_EQ(by_folder->reparse_tag, by_path->reparse_tag) << what;
    EXPECT_EQ(by_folder->size, by_path->size) << what;
    EXPECT_EQ(by_folder->identity, by_path->identity) << what;
    EXPECT_EQ(by_folder->times, by_path->times) << what;
  };
  const struct {
    const char* folder;
    std::vector<std::string> names;
  } folders[] = {{"", top_names}, {"sub", {"inner", "missing"}}, {"locked", {"f", "d", "missing"}}};
  for (const auto& c : folders) {
    const NativePath folder_path = this->at(c.folder);
    auto opened = fs.open_folder(folder_path);
    ASSERT_TRUE(opened.has_value()) << c.folder << ": " << common::os_error_text(opened.error());
    auto listing = fs.open_listing(folder_path, ListingDetail::full);
    ASSERT_TRUE(listing.has_value()) << c.folder << ": " << common::os_error_text(listing.error());
    Folder kept = std::move(*listing).into_folder();
    const std::pair<const char*, const Folder*> sources[] = {
        {"opened", &*opened}, {"kept from its listing", &kept}, {"not held", nullptr}};
    const Folder not_held;
    for (const auto& [source, held] : sources) {
      const Folder& folder = held ? *held : not_held;
      for (const std::string& text : c.names) {
        const NativePath name = fsaccess::native_path_from_utf8(text);
        const NativePath path = fsaccess::entry_path(folder_path, name);
        const std::string what = std::string(c.folder) + "/" + text + " (" + source + ")";
        for (Links links : {Links::follow, Links::dont_follow}) {
          same(fs.query_entry_metadata(folder, name, path, links),
               fs.query_path_metadata(path, links), what);
        }
        same(fs.query_entry_attributes(folder, name, path), fs.query_path_attributes(path), what);
        auto listed = fs.open_listing(folder, name, path, ListingDetail::full);
        const auto by_path = this->list(path);
        ASSERT_EQ(listed.has_value(), by_path.has_value()) << what;
        if (!by_path) {
          EXPECT_EQ(listed.error(), by_path.error()) << what;
        } else {
          EXPECT_EQ(this->list_all(*listed), *by_path) << what;
        }
      }
    }
  }
}

}  // namespace
