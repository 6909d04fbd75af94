#include "common/desktop_rules.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(FileUri, EncodesEveryByteButTheUnreservedAndTheSlash) {
  EXPECT_EQ(file_uri("/home/me/a-b_c.d~e"), "file:///home/me/a-b_c.d~e");
  EXPECT_EQ(file_uri("/a b/it's \"x\"\\%#?"), "file:///a%20b/it%27s%20%22x%22%5C%25%23%3F");
  EXPECT_EQ(file_uri("/\xC3\xA9t\xC3\xA9/\xFF\n"), "file:///%C3%A9t%C3%A9/%FF%0A");
  EXPECT_EQ(file_uri("/"), "file:///");
}

TEST(ContainingFolder, IsTheFolderAboveOrTheRoot) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a//b", "/a"},     {"/a", "/"},
      {"/", "/"},         {"//", "/"},     {"/a b/c d", "/a b"}};
  for (const auto& [path, folder] : cases) EXPECT_EQ(containing_folder(path), folder) << path;
}

TEST(ShowItemsArguments, AskTheFileManagerForOneItem) {
  const std::vector<std::string> expected{"call",
                                          "--session",
                                          "--dest",
                                          "org.freedesktop.FileManager1",
                                          "--object-path",
                                          "/org/freedesktop/FileManager1",
                                          "--method",
                                          "org.freedesktop.FileManager1.ShowItems",
                                          "['file:///a%20b']",
                                          ""};
  EXPECT_EQ(show_items_arguments("file:///a%20b"), expected);
}

TEST(ExplorerSelectCommandLine, QuotesThePathAfterSelect) {
  const std::u16string explorer = u"C:\\Windows\\explorer.exe";
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"C:\\data\\file.txt", u"C:\\Windows\\explorer.exe /select,C:\\data\\file.txt"},
      {u"C:\\my data\\x", u"C:\\Windows\\explorer.exe /select,\"C:\\my data\\x\""},
      {u"C:\\my data\\", u"C:\\Windows\\explorer.exe /select,\"C:\\my data\""},
      {u"C:\\", u"C:\\Windows\\explorer.exe /select,C:\\"},
      {u"\\\\server\\my share\\\\", u"C:\\Windows\\explorer.exe /select,\"\\\\server\\my share\""},
      {u"D:\\\u65e5\u672c", u"C:\\Windows\\explorer.exe /select,D:\\\u65e5\u672c"}};
  for (const auto& [path, line] : cases)
    EXPECT_EQ(explorer_select_command_line(explorer, path), line);
  EXPECT_EQ(explorer_select_command_line(u"C:\\Program Files\\e.exe", u"C:\\x"),
            u"\"C:\\Program Files\\e.exe\" /select,C:\\x");
}

TEST(DataFolderPath, TakesAnAbsoluteXdgDataHomeElseTheHomeFolder) {
  EXPECT_EQ(data_folder_path("/x/data", "/home/me"), "/x/data/disk-usage-toolkit");
  EXPECT_EQ(data_folder_path("/x/data/", "/home/me"), "/x/data/disk-usage-toolkit");
  EXPECT_EQ(data_folder_path(std::nullopt, "/home/me"), "/home/me/.local/share/disk-usage-toolkit");
  EXPECT_EQ(data_folder_path("", "/home/me"), "/home/me/.local/share/disk-usage-toolkit");
  EXPECT_EQ(data_folder_path("relative/data", "/home/me/"),
            "/home/me/.local/share/disk-usage-toolkit");
  EXPECT_EQ(data_folder_path(std::nullopt, "/"), "/.local/share/disk-usage-toolkit");
}

TEST(PathCandidates, FollowPathsOrderAndSkipRelativeEntries) {
  const std::vector<std::string> expected{"/usr/local/bin/gdbus", "/usr/bin/gdbus", "/b/gdbus"};
  EXPECT_EQ(path_candidates("/usr/local/bin::./x:bin:/usr/bin/:/b", "gdbus"), expected);
  EXPECT_EQ(path_candidates("", "gdbus"), std::vector<std::string>{});
}

}  // namespace
}  // namespace common
