#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/desktop.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("private-file-" + std::to_string(own_process_id()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

TEST_F(PrivateFile, WritesTheBytesAndReplacesAnOlderFileWhole) {
  const fs::path path = folder_ / "address";
  const std::string bytes("first\0\r\n", 8);
  ASSERT_TRUE(write_private_file(path.native(), bytes));
  EXPECT_EQ(contents(path), bytes);
  ASSERT_TRUE(write_private_file(path.native(), "second"));
  EXPECT_EQ(contents(path), "second");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(PrivateFile, ReportsAFolderThatIsMissing) {
  EXPECT_FALSE(write_private_file((folder_ / "missing" / "address").native(), "x"));
}

TEST(ProcessIsRunning, KnowsThisProcessAndNoProcessZero) {
  EXPECT_TRUE(process_is_running(own_process_id()));
  EXPECT_FALSE(process_is_running(0));
  EXPECT_FALSE(process_is_running(std::uint64_t{1} << 40));
}

TEST(HomeFolder, IsAFolder) {
  const std::expected<NativeString, OsError> home = home_folder();
  ASSERT_TRUE(home.has_value());
  EXPECT_TRUE(fs::is_directory(*home));
}

#if defined(_WIN32)
TEST(UserDataFolder, IsMadeInTheLocalApplicationData) {
  const std::expected<NativeString, OsError> folder = user_data_folder();
  ASSERT_TRUE(folder.has_value()) << os_error_text(folder.error());
  EXPECT_TRUE(folder->ends_with(L"\\AppData\\Local\\disk-usage-toolkit"));
  EXPECT_TRUE(fs::is_directory(*folder));
}
#endif

}  // namespace
}  // namespace common
