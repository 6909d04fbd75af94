#include <gtest/gtest.h>

#include "server/path_rules.hpp"

namespace server {
namespace {

struct WindowsCase {
  std::wstring_view path;
  std::wstring_view root;
  bool within;
};

class PathWithinRootWindows : public testing::TestWithParam<WindowsCase> {};

TEST_P(PathWithinRootWindows, ComparesNamesAsTheFileSystemDoes) {
  const auto& c = GetParam();
  EXPECT_EQ(path_is_within(c.path, c.root), c.within);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathWithinRootWindows,
    testing::Values(WindowsCase{L"C:\\Users\\me\\a.txt", L"C:\\Users\\me", true},
                    WindowsCase{L"c:\\USERS\\ME\\a.txt", L"C:\\Users\\me", true},
                    WindowsCase{L"C:/Users/me/a.txt", L"C:\\Users\\me", true},
                    WindowsCase{L"C:\\", L"C:\\", true}, WindowsCase{L"C:\\Windows", L"C:\\", true},
                    WindowsCase{L"D:\\Users\\me", L"C:\\Users\\me", false},
                    WindowsCase{L"C:\\Users\\me\\..\\you", L"C:\\Users\\me", false},
                    WindowsCase{L"C:\\Users\\me\\..", L"C:\\Users\\me", false},
                    WindowsCase{L"C:\\Users\\me2", L"C:\\Users\\me", false},
                    WindowsCase{L"\\\\server\\share\\x", L"\\\\server\\share", true},
                    WindowsCase{L"\\server\\share\\x", L"\\\\server\\share", false},
                    // Case-folding beyond ASCII, as NTFS folds names.
                    WindowsCase{L"C:\\\u00c4rger\\x", L"C:\\\u00e4rger", true}));

// Explorer's "%V" for the background of a drive's root window arrives as C:"
// (the quoted trailing backslash escapes the closing quote).
TEST(FolderArgument, ADriveLetterWithAQuoteIsThatDrivesRoot) {
  EXPECT_EQ(folder_argument(L"C:\""), L"C:\\");
  EXPECT_EQ(folder_argument(L"d:\""), L"d:\\");
  EXPECT_EQ(folder_argument(L"C:\\"), L"C:\\");
  EXPECT_EQ(folder_argument(L"C:\\Users\\me"), L"C:\\Users\\me");
  EXPECT_EQ(folder_argument(L"1:\""), L"1:\"");
  EXPECT_EQ(folder_argument(L"C:x\""), L"C:x\"");
}

}  // namespace
}  // namespace server
