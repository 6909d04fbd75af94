// The double form. For every positive finite double the text reads back to the
// same double through strtod, carries exactly the digits and decimal exponent
// of std::to_chars' shortest form, and is laid out in the one form that the
// exponent selects (plain with ".0", plain with a fraction, "0.000ddd", or
// d.ddde-N) with JSON number syntax.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.hpp"
#include "scanner/records.hpp"

namespace {

struct Decimal {
  std::string digits;  // d1 ... dL, no leading or trailing zero
  int exponent;        // E with value = 0.d1...dL x 10^E
};

Decimal shortest(double value) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string text(buffer, end);
  const std::size_t e = text.find('e');
  Decimal out;
  for (char c : text.substr(0, e))
    if (c != '.') out.digits += c;
  out.exponent = std::atoi(text.c_str() + e + 1) + 1;
  return out;
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

void check(double value) {
  std::string text = "prefix:";
  scanner::append_json_double(text, value);
  FUZZ_CHECK(text.rfind("prefix:", 0) == 0, "the text before was changed");
  text.erase(0, 7);
  char bits[32];
  std::snprintf(bits, sizeof bits, "%a", value);
  const std::string where = "value " + std::string(bits) + " text " + text;

  FUZZ_CHECK(std::strtod(text.c_str(), nullptr) == value, where);

  const Decimal want = shortest(value);
  const auto L = static_cast<int>(want.digits.size());
  const int E = want.exponent;
  FUZZ_CHECK(L >= 1 && L <= 17 && want.digits.front() != '0' && want.digits.back() != '0', where);

  std::string expected;
  if (L <= E && E <= 16) {
    expected = want.digits + std::string(static_cast<std::size_t>(E - L), '0') + ".0";
  } else if (1 <= E && E <= 16) {
    expected = want.digits.substr(0, static_cast<std::size_t>(E)) + "." +
               want.digits.substr(static_cast<std::size_t>(E));
  } else if (-4 <= E && E <= 0) {
    expected = "0." + std::string(static_cast<std::size_t>(-E), '0') + want.digits;
  } else {
    expected = want.digits.substr(0, 1);
    if (L > 1) expected += "." + want.digits.substr(1);
    expected += "e" + std::to_string(E - 1);
  }
  FUZZ_CHECK(text == expected, where + "\nexpected " + expected);

  // The same text read as a JSON number: an integer part without leading
  // zeros, a fraction that is never empty, an exponent without "+" or
  // leading zeros.
  const std::size_t e_at = text.find('e');
  const std::string mantissa = text.substr(0, e_at);
  const std::size_t dot = mantissa.find('.');
  const std::string whole = mantissa.substr(0, dot);
  FUZZ_CHECK(all_digits(whole) && (whole == "0" || whole[0] != '0'), where);
  if (dot != std::string::npos) FUZZ_CHECK(all_digits(mantissa.substr(dot + 1)), where);
  if (e_at != std::string::npos) {
    std::string exponent = text.substr(e_at + 1);
    if (exponent[0] == '-') exponent.erase(0, 1);
    FUZZ_CHECK(all_digits(exponent) && (exponent == "0" || exponent[0] != '0'), where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Any bit pattern, and a progress value as a visit computes it.
  if (size >= 8) {
    double value;
    std::memcpy(&value, data, 8);
    value = std::fabs(value);
    if (std::isfinite(value) && value > 0) check(value);
  }
  if (size >= 16) {
    std::uint64_t handled, entries;
    std::memcpy(&handled, data, 8);
    std::memcpy(&entries, data + 8, 8);
    entries = entries % (std::uint64_t{1} << 53) + 1;
    handled = handled % entries + 1;
    check(static_cast<double>(handled) / static_cast<double>(entries) * 100.0);
  }
  return 0;
}
