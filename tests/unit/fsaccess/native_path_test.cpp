// Path text, the native entry path rule and the native platform path form.
#include "fsaccess/native_path.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "fsaccess/entry_path.hpp"
#include "fsaccess/platform_path.hpp"

namespace {

using fsaccess::native_path_from_utf8;
using fsaccess::NativePath;
using fsaccess::path_text;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

TEST(PathText, ValidTextIsUnchanged) {
  for (std::string_view text :
       {"", R"(C:\data/x)", "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC/\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(path_text(native_path_from_utf8(text)), text);
  }
}

TEST(PathText, IllFormedUnitsBecomeReplacementCharacters) {
#if defined(_WIN32)
  // Unpaired surrogates are allowed in Windows names.
  EXPECT_EQ(path_text(NativePath(L"a\xD800"
                                 L"b")),
            std::string("a") + std::string(replacement) + "b");
  EXPECT_EQ(path_text(NativePath(L"\xDC00\xD83D")),
            std::string(replacement) + std::string(replacement));
  EXPECT_EQ(path_text(NativePath(L"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
#else
  EXPECT_EQ(path_text("a\xFF"
                      "b"),
            std::string("a") + std::string(replacement) + "b");
#endif
}

TEST(PlatformPathForm, PathWithNulUnitIsInvalidInput) {
  NativePath path = native_path_from_utf8("a");
  path.push_back(0);
  path += native_path_from_utf8("b");
  const auto form = fsaccess::platform_path_form(path);
  ASSERT_FALSE(form.has_value());
#if defined(_WIN32)
  EXPECT_EQ(form.error().code, 87u);  // ERROR_INVALID_PARAMETER
#else
  EXPECT_EQ(form.error().code, static_cast<unsigned>(EINVAL));
#endif
}

#if !defined(_WIN32)
TEST(PlatformPathForm, PosixPathIsCopiedAsItIs) {
  for (std::string_view path : {"", "rel/x", "/abs//x/"}) {
    const auto form = fsaccess::platform_path_form(path);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(*form, path);
  }
}

TEST(EntryPath, PosixRule) {
  struct Case {
    std::string_view directory, name, expected;
  };
  const Case cases[] = {
      {"/data", "sub", "/data/sub"},
      {"/data/", "sub", "/data/sub"},
      {"/", "sub", "/sub"},
      {"", "sub", "sub"},
      {".", "sub", "./sub"},
      {"a//", "sub", "a//sub"},
      // "\" is an ordinary byte of a POSIX name.
      {"a\\", "sub", "a\\/sub"},
  };
  std::string out = "an earlier, longer path in the reused buffer";
  for (const Case& c : cases) {
    fsaccess::entry_path_into(out, c.directory, c.name);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(fsaccess::entry_path(c.directory, c.name), c.expected);
  }
}
#endif

}  // namespace
