#include "common/command_line_quote.hpp"

#include <gtest/gtest.h>

#include "common/command_line.hpp"
#include "common/utf.hpp"

namespace common {
namespace {

struct QuoteCase {
  std::vector<std::u16string> arguments;
  std::u16string_view command_line;
};

class QuoteCommandLine : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteCommandLine, BuildsTheLineThatSplitsBackIntoTheArguments) {
  const QuoteCase& c = GetParam();
  const std::u16string line = quote_command_line(c.arguments);
  SCOPED_TRACE(utf16_to_utf8_lossy(line));
  EXPECT_EQ(line, c.command_line);
  EXPECT_EQ(split_command_line(line), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteCommandLine,
    testing::Values(
        QuoteCase{{}, u""}, QuoteCase{{u"prog"}, u"prog"},
        QuoteCase{{u"prog", u"a", u"b"}, u"prog a b"},
        // Argument 0 is quoted for a blank, a tab or emptiness; its
        // backslashes stay as they are, a trailing one included.
        QuoteCase{{u"C:\\Program Files\\x.exe", u"a"}, u"\"C:\\Program Files\\x.exe\" a"},
        QuoteCase{{u"C:\\dir with\\", u"a"}, u"\"C:\\dir with\\\" a"},
        QuoteCase{{u"C:\\d\\\\x", u"a"}, u"C:\\d\\\\x a"}, QuoteCase{{u"", u"a"}, u"\"\" a"},
        QuoteCase{{u"a\tb"}, u"\"a\tb\""},
        // Later arguments: blanks, tabs and quotes put them in quotes.
        QuoteCase{{u"p", u"a b"}, u"p \"a b\""}, QuoteCase{{u"p", u"a\tb"}, u"p \"a\tb\""},
        QuoteCase{{u"p", u"", u"", u"x"}, u"p \"\" \"\" x"},
        QuoteCase{{u"p", u"say \"hi\""}, u"p \"say \\\"hi\\\"\""},
        QuoteCase{{u"p", u"\""}, u"p \"\\\"\""},
        // Backslashes double only before a quote, the closing one included.
        QuoteCase{{u"p", u"a\\b\\\\c\\"}, u"p a\\b\\\\c\\"},
        QuoteCase{{u"p", u"C:\\dir with\\"}, u"p \"C:\\dir with\\\\\""},
        QuoteCase{{u"p", u"C:\\x y\\\\"}, u"p \"C:\\x y\\\\\\\\\""},
        QuoteCase{{u"p", u"a\\\"b"}, u"p \"a\\\\\\\"b\""},
        QuoteCase{{u"p", u"\\\\\"\\"}, u"p \"\\\\\\\\\\\"\\\\\""},
        // Any other unit passes as it is: non-ASCII, unpaired surrogates.
        QuoteCase{{u"p", u"\u00e9t\u00e9 \u65e5\u672c"}, u"p \"\u00e9t\u00e9 \u65e5\u672c\""},
        QuoteCase{{u"p", std::u16string{char16_t{0xD800}, u'x', char16_t{0xDC00}}},
                  std::u16string_view{u"p \xD800x\xDC00"}}));

TEST(QuoteCommandLine, LeavesOutAQuoteOfArgumentZeroThatNoLineCanCarry) {
  EXPECT_EQ(quote_command_line({u"a\"b c", u"d"}), u"\"ab c\" d");
}

}  // namespace
}  // namespace common
