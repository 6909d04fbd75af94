#include "server/static_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace server {
namespace {

TEST(StaticFiles, RootIsTheIndexWithTheBytesOfViewer) {
  const StaticFile* index = find_static_file("/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->name, "index.html");
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  std::ifstream in(std::string(TOOLKIT_VIEWER_DIR) + "/index.html", std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size()),
            source);
}

TEST(StaticFiles, EveryFileHasItsTypeAndIsFoundByItsExactName) {
  for (const StaticFile& file : static_files()) {
    EXPECT_EQ(find_static_file("/" + std::string(file.name)), &file);
    if (file.name.ends_with(".js")) {
      EXPECT_EQ(file.content_type, "text/javascript; charset=utf-8");
    }
    if (file.name.ends_with(".css")) {
      EXPECT_EQ(file.content_type, "text/css; charset=utf-8");
    }
  }
}

TEST(StaticFiles, NothingElseIsFound) {
  for (const std::string_view path :
       {"", "index.html", "//index.html", "/index.html/", "/./index.html", "/../index.html",
        "/%2e%2e/index.html", "/index%2ehtml", "/INDEX.HTML", "/viewer/index.html",
        "/index.html%00", "/..%2fCMakeLists.txt", "/\\index.html", "/CMakeLists.txt"})
    EXPECT_EQ(find_static_file(path), nullptr) << path;
}

}  // namespace
}  // namespace server
