#include "common/command_line.hpp"

namespace common {

namespace {

constexpr char16_t blank = u' ';
constexpr char16_t tab = u'\t';
constexpr char16_t quote = u'"';
constexpr char16_t backslash = u'\\';

bool is_separator(char16_t unit) { return unit == blank || unit == tab; }

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view command_line) {
  std::vector<std::u16string> arguments;
  if (command_line.empty()) {
    return arguments;
  }

  const std::size_t end = command_line.size();
  std::size_t i = 0;

  // Argument 0 is the program name; the loader takes it verbatim up to the
  // first separator outside quotes, so backslashes have no escaping power here.
  std::u16string current;
  bool in_quotes = false;
  for (; i < end; ++i) {
    const char16_t unit = command_line[i];
    if (unit == quote) {
      in_quotes = !in_quotes;
    } else if (is_separator(unit) && !in_quotes) {
      break;
    } else {
      current.push_back(unit);
    }
  }
  arguments.push_back(std::move(current));
  current.clear();

  in_quotes = false;
  // An argument exists once quoting has been seen even if nothing was added,
  // which is how "" becomes an empty argument.
  bool started = false;
  std::size_t pending_backslashes = 0;
  for (; i < end; ++i) {
    const char16_t unit = command_line[i];
    if (unit == backslash) {
      ++pending_backslashes;
      continue;
    }
    if (unit == quote) {
      current.append(pending_backslashes / 2, backslash);
      const bool escaped = pending_backslashes % 2 == 1;
      pending_backslashes = 0;
      started = true;
      if (escaped) {
        current.push_back(quote);
      } else if (in_quotes && i + 1 < end && command_line[i + 1] == quote) {
        current.push_back(quote);
        ++i;
      } else {
        in_quotes = !in_quotes;
      }
      continue;
    }
    current.append(pending_backslashes, backslash);
    pending_backslashes = 0;
    if (is_separator(unit) && !in_quotes) {
      if (started || !current.empty()) {
        arguments.push_back(std::move(current));
        current.clear();
      }
      started = false;
    } else {
      current.push_back(unit);
    }
  }
  current.append(pending_backslashes, backslash);
  if (started || !current.empty()) {
    arguments.push_back(std::move(current));
  }
  return arguments;
}

}  // namespace common
