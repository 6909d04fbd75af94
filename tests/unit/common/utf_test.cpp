#include "common/utf.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

struct Utf16Case {
  std::u16string units;
  std::optional<std::string> strict;
  std::string lossy;
};

class Utf16ToUtf8 : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, ConvertsOrRejectsUnpairedSurrogates) {
  const Utf16Case& c = GetParam();
  EXPECT_EQ(utf16_to_utf8(c.units), c.strict);
  EXPECT_EQ(utf16_to_utf8_lossy(c.units), c.lossy);
}

std::string s(std::string_view text) { return std::string(text); }

// clang-format off: a table of byte strings, some split where a hex escape
// must end, one case a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8,
    testing::Values(Utf16Case{u"", "", ""}, Utf16Case{u"plain", "plain", "plain"},
                    Utf16Case{u"ab\u00e9c\u20ac",
                              "ab\xC3\xA9"
                              "c\xE2\x82\xAC",
                              "ab\xC3\xA9"
                              "c\xE2\x82\xAC"},
                    Utf16Case{u"\U0001F600x", "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x"},
                    Utf16Case{u"\U0010FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                    // Unpaired high surrogate: at the end, and before a non-surrogate.
                    Utf16Case{{u'a', char16_t(0xD800)}, std::nullopt, "a" + s(fffd)},
                    Utf16Case{{char16_t(0xD83D), u'a'}, std::nullopt, s(fffd) + "a"},
                    // Unpaired low surrogate, and a pair in the wrong order.
                    Utf16Case{{char16_t(0xDC00), u'a'}, std::nullopt, s(fffd) + "a"},
                    Utf16Case{
                        {char16_t(0xDC00), char16_t(0xD800)}, std::nullopt, s(fffd) + s(fffd)},
                    // A high surrogate followed by a complete pair.
                    Utf16Case{{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
                              std::nullopt,
                              s(fffd) + "\xF0\x90\x80\x80"}));
// clang-format on

struct Utf8Case {
  std::string_view bytes;
  std::string_view lossy;  // equal to bytes when they are valid
};

class Utf8Lossy : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequence) {
  const Utf8Case& c = GetParam();
  SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
  EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.lossy);
  EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Lossy,
    testing::Values(
        Utf8Case{"", ""},
        Utf8Case{"a path of more than eight ascii bytes", "a path of more than eight ascii bytes"},
        Utf8Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        // Overlong forms.
        Utf8Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // An encoded surrogate and a value above U+10FFFF.
        Utf8Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"\xF5\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Truncated sequences: one replacement for the whole started part.
        Utf8Case{"a\xE2\x82", "a\xEF\xBF\xBD"},
        Utf8Case{"\xF0\x9F\x98" "b", "\xEF\xBF\xBD" "b"},
        Utf8Case{"\xE2\x82\xAC\x80", "\xE2\x82\xAC\xEF\xBF\xBD"},
        // An error just after a run of eight ASCII bytes.
        Utf8Case{"01234567\xFF" "89", "01234567\xEF\xBF\xBD" "89"},
        // The example of the Unicode standard (Table 3-8).
        Utf8Case{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                 "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d"}));
// clang-format on

TEST(Utf8ToUtf16, InvertsTheConversionToUtf8) {
  for (const std::u16string units :
       {u"", u"plain", u"\u00e9\u20ac-\U0001F600-\U0010FFFF", u"x\uFFFD"}) {
    const std::string text = *utf16_to_utf8(units);
    EXPECT_EQ(utf8_to_utf16(text), units) << text;
    std::u16string buffer(text.size(), u'\0');
    buffer.resize(utf8_to_utf16(text, buffer.data()));
    EXPECT_EQ(buffer, units) << text;
  }
}

TEST(CompleteUtf8Prefix, StopsBeforeAnIncompleteCharacterOnly) {
  const struct {
    std::string_view bytes;
    std::size_t prefix;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xE2\x82\xAC", 3},
      {"a\xE2", 1},
      {"a\xE2\x82", 1},
      {"\xF0\x9F\x98", 0},
      {"\xC3\xA9\xE2", 2},
      // Ill-formed bytes are not held back: no later byte can mend them.
      {"a\xFF", 2},
      {"\xE2"
       "A",
       2},
      {"\xED\xA0", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(complete_utf8_prefix(c.bytes), c.prefix)
        << testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
}  // namespace common
