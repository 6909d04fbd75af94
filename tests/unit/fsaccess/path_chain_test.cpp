// The chain of a walk's folder paths and their texts.
#include "fsaccess/path_chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fsaccess/entry_path.hpp"
#include "fsaccess/native_path.hpp"

namespace {

using fsaccess::NativePath;
using fsaccess::PathChain;
using fsaccess::PrefixChain;

// Every level of the chain against what it was given.
void expect_levels(const PrefixChain<char>& chain, const std::vector<std::string>& expected) {
  ASSERT_EQ(chain.size(), expected.size());
  for (std::size_t level = 0; level < expected.size(); ++level)
    EXPECT_EQ(chain.at(level), expected[level]) << "level " << level;
}

TEST(PrefixChain, HoldsLevelsThatExtendAndLevelsThatDoNot) {
  PrefixChain<char> chain;
  std::vector<std::string> expected;
  const auto push = [&](const std::string& text, bool extends) {
    EXPECT_EQ(chain.push(text), extends) << text;
    expected.push_back(text);
    expect_levels(chain, expected);
  };
  const auto pop = [&] {
    chain.pop();
    expected.pop_back();
    expect_levels(chain, expected);
  };
  push("/r", false);
  push("/r/a", true);
  push("/r/a/b", true);
  pop();
  // A sibling replaces the deeper text that was there.
  push("/r/a/c", true);
  // A level that rewrites its parent's text: the levels below keep theirs.
  push("/x/a/c/d", false);
  push("/x/a/c/d/e", true);
  pop();
  pop();
  push("/r/a/z", false);
  pop();
  pop();
  pop();
  push("/q", false);
  chain.push_appended("/tail");
  expected.push_back("/q/tail");
  expect_levels(chain, expected);
}

TEST(PrefixChain, AppendsToALevelHeldApart) {
  PrefixChain<char> chain;
  chain.push("/r/a");
  chain.push("/s");  // held apart with /r/a
  chain.pop();
  chain.push_appended("/b");
  expect_levels(chain, {"/r/a", "/r/a/b"});
}

// Each level's text is the text of its whole path, however the path's units
// fall on either side of where the level adds to its parent.
TEST(PathChain, EachLevelsTextIsThatOfItsWholePath) {
#if defined(_WIN32)
  const std::vector<NativePath> names{L"plain",        L"\xD83D",  L"\xDE00",
                                      L"\xD83D\xDE00", L"x\xD800", L"\xDC00y"};
  const NativePath root = L"C:\\r\xD800";
#else
  const std::vector<NativePath> names{"plain",     "\xE2\x82",  "\xAC", "\xC3\xA9",
                                      "x\xF0\x9F", "\x98\x80y", "\xFF"};
  const NativePath root = "/r\xE2";
#endif
  PathChain chain;
  std::vector<NativePath> paths{root};
  chain.push(root);
  for (const NativePath& first : names) {
    for (const NativePath& second : names) {
      paths.push_back(fsaccess::entry_path(paths.back(), first));
      chain.push(paths.back());
      paths.push_back(fsaccess::entry_path(paths.back(), second));
      chain.push(paths.back());
      for (std::size_t level = 0; level < paths.size(); ++level) {
        EXPECT_EQ(chain.path(level), paths[level]);
        EXPECT_EQ(chain.text(level), fsaccess::path_text(paths[level])) << "level " << level;
      }
      chain.pop();
      chain.pop();
      paths.resize(1);
    }
  }
}

TEST(PathTextSplitsAt, OnlyWhereTheTextsOfThePiecesMakeTheWholeText) {
#if defined(_WIN32)
  const std::vector<NativePath> paths{L"a\xD83D\xDE00", L"\xD83D\\", L"\\\xDE00", L"ab"};
#else
  const std::vector<NativePath> paths{"a\xE2\x82\xAC", "\xE2\x82/", "/\xAC", "\xC3\xA9\xC3\xA9",
                                      "ab"};
#endif
  for (const NativePath& path : paths) {
    for (std::size_t at = 0; at <= path.size(); ++at) {
      if (!fsaccess::path_text_splits_at(path, at)) continue;
      EXPECT_EQ(fsaccess::path_text(path), fsaccess::path_text(NativePath(path, 0, at)) +
                                               fsaccess::path_text(NativePath(path, at)))
          << "at " << at;
    }
  }
  // Inside a sequence the text of the pieces differs, and no split is claimed.
#if defined(_WIN32)
  EXPECT_FALSE(fsaccess::path_text_splits_at(L"a\xD83D\xDE00", 2));
#else
  EXPECT_FALSE(fsaccess::path_text_splits_at("a\xE2\x82\xAC", 2));
#endif
}

}  // namespace
