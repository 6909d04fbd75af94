// Command-line splitting. Two properties on every input:
//  1. The input read as UTF-16 units splits exactly as an independent reading of
//     the Windows rules does (and never outside the input: ASan watches).
//  2. An argument list built from the input, quoted the way a careful launcher
//     quotes it and joined after a fixed program name, splits back into itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "fuzz/check.hpp"

namespace {

using Units = std::u16string;
using Arguments = std::vector<Units>;

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// The rules read literally, token by token, for comparison with the splitter.
Arguments reference_split(const Units& line) {
  Arguments out;
  if (line.empty()) return out;
  const std::size_t n = line.size();
  std::size_t i = 0;
  Units program;
  bool quoted = false;
  for (; i < n && !(is_blank(line[i]) && !quoted); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else {
      program.push_back(line[i]);
    }
  }
  out.push_back(program);
  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    Units argument;
    quoted = false;
    while (i < n && !(is_blank(line[i]) && !quoted)) {
      if (line[i] == u'\\') {
        std::size_t j = i;
        while (j < n && line[j] == u'\\') ++j;
        const std::size_t count = j - i;
        if (j < n && line[j] == u'"') {
          argument.append(count / 2, u'\\');
          if (count % 2 == 1) {
            argument.push_back(u'"');
            i = j + 1;
          } else {
            i = j;  // the quote keeps its meaning and is read next
          }
        } else {
          argument.append(count, u'\\');
          i = j;
        }
      } else if (line[i] == u'"') {
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          argument.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument.push_back(line[i]);
        ++i;
      }
    }
    out.push_back(argument);
  }
  return out;
}

// Quotes one argument so that the splitter gives it back unchanged: arguments
// that are empty or hold a blank, tab or quote go in quotes; inside, each quote
// is escaped, and backslashes are doubled where they precede a quote (an
// escaped one or the closing one).
Units quote_argument(const Units& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == Units::npos) return argument;
  Units out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    if (unit == u'"') {
      out.append(2 * backslashes + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out.push_back(unit);
  }
  out.append(2 * backslashes, u'\\');
  out.push_back(u'"');
  return out;
}

std::string shown(const Arguments& arguments) {
  std::string out = "[";
  for (const Units& argument : arguments) out += fuzz::shown(argument) + " ";
  return out + "]";
}

// Units that matter to the rules come often; any other unit can come too.
char16_t draw_unit(FuzzedDataProvider& data) {
  static constexpr char16_t interesting[] = {u' ',  u'\t', u'"',   u'\\',  u'a',
                                             u'\0', u'\n', 0x00E9, 0xD800, 0xDC00};
  const std::uint8_t pick = data.ConsumeIntegral<std::uint8_t>();
  if (pick < 2 * std::size(interesting)) return interesting[pick / 2];
  return data.ConsumeIntegral<char16_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  Units line;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    line.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  const Arguments split = common::split_command_line(line);
  const Arguments expected = reference_split(line);
  FUZZ_CHECK(split == expected, "line " + fuzz::shown(line) + "\nsplit " + shown(split) +
                                    "\nexpected " + shown(expected));

  FuzzedDataProvider data(bytes, size);
  const Units program = u"C:\\Program Files\\toolkit\\prog.exe";
  Arguments arguments{program};
  Units joined = u"\"" + program + u"\"";
  const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t k = 0; k < count; ++k) {
    Units argument;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t u = 0; u < length; ++u) argument.push_back(draw_unit(data));
    // A run of blanks and tabs counts as one separator.
    const std::size_t blanks = data.ConsumeIntegralInRange<std::size_t>(1, 3);
    for (std::size_t b = 0; b < blanks; ++b) joined.push_back(data.ConsumeBool() ? u' ' : u'\t');
    joined += quote_argument(argument);
    arguments.push_back(argument);
  }
  if (data.ConsumeBool()) joined.push_back(u' ');
  const Arguments round_trip = common::split_command_line(joined);
  FUZZ_CHECK(round_trip == arguments, "joined " + fuzz::shown(joined) + "\nsplit " +
                                          shown(round_trip) + "\nexpected " + shown(arguments));
  return 0;
}
