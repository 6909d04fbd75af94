#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/desktop.hpp"

#if defined(_WIN32)
#include <windows.h>
#include <aclapi.h>
#endif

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
// The SID of this process's user, as its token holds it.
std::vector<unsigned char> user_of_this_process() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  return buffer;
}

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(PrivateFile, LetsInOnlyTheCurrentUser) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine keeps no security descriptor given to a new file: it shows one made "
                    "from the Unix mode";
  }
  const fs::path path = folder_ / "address";
  ASSERT_TRUE(write_private_file(path.native(), "secret"));
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // Protected: nothing is inherited from the folder.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, FILE_ALL_ACCESS);
  const std::vector<unsigned char> user = user_of_this_process();
  EXPECT_TRUE(
      EqualSid(&allowed->SidStart, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid));
  LocalFree(descriptor);
}

TEST(UserDataFolder, IsMadeInTheLocalApplicationData) {
  const std::expected<NativeString, OsError> folder = user_data_folder();
  ASSERT_TRUE(folder.has_value()) << os_error_text(folder.error());
  EXPECT_TRUE(folder->ends_with(L"\\AppData\\Local\\disk-usage-toolkit"));
  EXPECT_TRUE(fs::is_directory(*folder));
}
#endif

}  // namespace
}  // namespace common
