#include "common/command_line.hpp"

#include <gtest/gtest.h>

#include "common/utf.hpp"

namespace common {
namespace {

struct SplitCase {
  std::u16string_view command_line;
  std::vector<std::u16string> arguments;
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheArgumentsOfTheWindowsRules) {
  const SplitCase& c = GetParam();
  SCOPED_TRACE(utf16_to_utf8_lossy(c.command_line));
  EXPECT_EQ(split_command_line(c.command_line), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    testing::Values(
        // Separators: blanks and tabs, a run counts as one, none at the ends.
        SplitCase{u"prog a b", {u"prog", u"a", u"b"}},
        SplitCase{u"prog\t a \t\tb  ", {u"prog", u"a", u"b"}},
        // Quoting.
        SplitCase{u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
        SplitCase{u"prog a\"b c\"d", {u"prog", u"ab cd"}},
        SplitCase{u"prog \"unterminated arg", {u"prog", u"unterminated arg"}},
        // Empty arguments come only from quotes.
        SplitCase{u"prog \"\"", {u"prog", u""}},
        SplitCase{u"prog \"\" \"\" x", {u"prog", u"", u"", u"x"}},
        SplitCase{u"prog a\"\"b", {u"prog", u"ab"}},
        // Two quotes inside quotes give a literal quote.
        SplitCase{u"prog \"a\"\"b\"", {u"prog", u"a\"b"}},
        SplitCase{u"prog \"a\"\" b\"", {u"prog", u"a\" b"}},
        SplitCase{u"prog \"\"\"\"", {u"prog", u"\""}},
        // Backslashes: ordinary unless a quote follows them.
        SplitCase{u"prog a\\b a\\\\b c\\", {u"prog", u"a\\b", u"a\\\\b", u"c\\"}},
        SplitCase{u"prog \\\"a", {u"prog", u"\"a"}},
        SplitCase{u"prog \\\\\"a b\"", {u"prog", u"\\a b"}},
        SplitCase{u"prog \\\\\\\"a", {u"prog", u"\\\"a"}},
        SplitCase{u"prog \\\\\\\\\"a\"", {u"prog", u"\\\\a"}},
        // A folder path ending in a backslash before the closing quote: the
        // quote is escaped and the rest of the line joins the argument.
        SplitCase{u"prog \"C:\\dir\\\" 1", {u"prog", u"C:\\dir\" 1"}},
        SplitCase{u"prog \"C:\\dir\\\\\" 1", {u"prog", u"C:\\dir\\", u"1"}},
        // Argument 0: quotes toggle and vanish, backslashes are ordinary.
        SplitCase{u"\"C:\\Program Files\\x.exe\" a", {u"C:\\Program Files\\x.exe", u"a"}},
        SplitCase{u"C:\\d\\\\\"x y\"z a", {u"C:\\d\\\\x yz", u"a"}},
        SplitCase{u"C:\\d\\\" a", {u"C:\\d\\ a"}}, SplitCase{u"prog", {u"prog"}},
        SplitCase{u"prog\ta", {u"prog", u"a"}}, SplitCase{u" a", {u"", u"a"}}, SplitCase{u"", {}}));

}  // namespace
}  // namespace common
