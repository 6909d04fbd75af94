#pragma once
// Splitting a Windows command line into arguments, as a pure function over UTF-16.
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Splits a command line by the Windows rules for a program's argument vector:
// argument 0 runs to the first blank or tab outside quotes, every quote in it
// toggles quoting and is dropped, backslashes in it are ordinary; later arguments
// follow the backslash/quote rules (2n backslashes + quote -> n backslashes and a
// quote toggle; 2n+1 -> n backslashes and a literal quote; "" inside quotes -> ").
// An empty command line gives an empty vector: the caller substitutes the
// program's own file path as argument 0.
std::vector<std::u16string> split_command_line(std::u16string_view command_line);

}  // namespace common
