#pragma once
// Property checks for the fuzz targets: a failed check prints what was expected
// and what came out, then aborts, which libFuzzer records as a crash together
// with the input that caused it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Printable form of bytes or 16-bit units: ASCII letters as they are, anything
// else as \xNN or \uNNNN.
template <class Char>
std::string shown(std::basic_string_view<Char> text) {
  std::string out = "\"";
  for (Char c : text) {
    const auto unit = static_cast<unsigned long>(static_cast<std::make_unsigned_t<Char>>(c));
    char buffer[16];
    if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
      out.push_back(static_cast<char>(unit));
    } else if (sizeof(Char) == 1) {
      std::snprintf(buffer, sizeof buffer, "\\x%02lx", unit);
      out += buffer;
    } else {
      std::snprintf(buffer, sizeof buffer, "\\u%04lx", unit);
      out += buffer;
    }
  }
  return out + "\"";
}

inline std::string shown(const std::string& text) { return shown(std::string_view(text)); }
inline std::string shown(const std::u16string& text) { return shown(std::u16string_view(text)); }

[[noreturn]] inline void failed(const char* condition, const char* file, int line,
                                const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

}  // namespace fuzz

// Checks a property; detail is evaluated only when it fails.
#define FUZZ_CHECK(condition, detail)                                           \
  do {                                                                          \
    if (!(condition)) ::fuzz::failed(#condition, __FILE__, __LINE__, (detail)); \
  } while (false)
