#include "common/command_line_quote.hpp"

#include <cstddef>

namespace common {

namespace {

bool needs_quotes(const std::u16string& argument) {
  return argument.empty() || argument.find_first_of(u" \t") != std::u16string::npos;
}

// Argument 0 ends at the first blank or tab outside quotes, and every quote in
// it only toggles quoting, so its text is either bare or wrapped in one pair.
void append_program(std::u16string& line, const std::u16string& program) {
  std::u16string text;
  for (const char16_t unit : program) {
    if (unit != u'"') text.push_back(unit);
  }
  if (needs_quotes(text)) {
    line += u'"';
    line += text;
    line += u'"';
  } else {
    line += text;
  }
}

// A later argument goes in quotes when it is empty or holds a blank, tab or
// quote. Inside, a quote is escaped by a backslash, and the backslashes just
// before a quote (an escaped one or the closing one) are doubled; backslashes
// anywhere else stand for themselves.
void append_argument(std::u16string& line, const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) {
    line += argument;
    return;
  }
  line += u'"';
  std::size_t backslashes = 0;
  for (const char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    if (unit == u'"') {
      line.append(2 * backslashes + 1, u'\\');
    } else {
      line.append(backslashes, u'\\');
    }
    backslashes = 0;
    line += unit;
  }
  line.append(2 * backslashes, u'\\');
  line += u'"';
}

}  // namespace

std::u16string quote_command_line(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      append_program(line, arguments[i]);
    } else {
      line += u' ';
      append_argument(line, arguments[i]);
    }
  }
  return line;
}

}  // namespace common
