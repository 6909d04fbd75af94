#pragma once
// Building a Windows command line from arguments, as a pure function over UTF-16.
#include <string>
#include <vector>

namespace common {

// The exact inverse of split_command_line (common/command_line.hpp): a command
// line from which split_command_line gives back exactly these arguments.
// Argument 0 comes first; it is read by rules without escapes, so it cannot
// hold a double quote (a quote in it is left out) and it is quoted when it
// holds a blank or tab or is empty. Later arguments may hold blanks, tabs,
// quotes, trailing backslashes and any UTF-16 unit; an empty one is "".
// An empty vector gives an empty command line.
[[nodiscard]] std::u16string quote_command_line(const std::vector<std::u16string>& arguments);

}  // namespace common
