// Command-line quoting: for every argument list, splitting the quoted line
// gives back exactly that list. The units that matter to the rules (blanks,
// tabs, quotes, backslashes) come often, any other unit can come too; argument
// 0 never holds a quote, which no command line can carry there.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "common/command_line_quote.hpp"
#include "fuzz/check.hpp"

namespace {

using Units = std::u16string;
using Arguments = std::vector<Units>;

char16_t draw_unit(FuzzedDataProvider& data) {
  static constexpr char16_t interesting[] = {u' ',  u'\t', u'"',   u'\\',  u'\\', u'a',
                                             u'\0', u'\n', 0x00E9, 0xD800, 0xDC00};
  const std::uint8_t pick = data.ConsumeIntegral<std::uint8_t>();
  if (pick < 2 * std::size(interesting)) return interesting[pick / 2];
  return data.ConsumeIntegral<char16_t>();
}

std::string shown(const Arguments& arguments) {
  std::string out = "[";
  for (const Units& argument : arguments) out += fuzz::shown(argument) + " ";
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  Arguments arguments;
  const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(1, 8);
  for (std::size_t k = 0; k < count; ++k) {
    Units argument;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 16);
    for (std::size_t u = 0; u < length; ++u) {
      const char16_t unit = draw_unit(data);
      if (k == 0 && unit == u'"') continue;
      argument.push_back(unit);
    }
    arguments.push_back(argument);
  }
  const Units line = common::quote_command_line(arguments);
  const Arguments split = common::split_command_line(line);
  FUZZ_CHECK(split == arguments, "line " + fuzz::shown(line) + "\nsplit " + shown(split) +
                                     "\nexpected " + shown(arguments));
  return 0;
}
