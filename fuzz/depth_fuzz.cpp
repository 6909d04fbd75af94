// Depth parsing accepts exactly the decimal texts (one optional "+", one or
// more ASCII digits) whose value is at most 2^64 - 1, with that value, and names
// the kind of every refusal, compared with an independent reading that works
// on the digit string itself.
#include <cstdint>
#include <string>

#include "fuzz/check.hpp"
#include "scanner/depth_argument.hpp"

namespace {

constexpr std::string_view max_digits = "18446744073709551615";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto parsed = scanner::parse_depth(text);
  const std::string where = "text " + fuzz::shown(text);

  if (text.empty()) {
    FUZZ_CHECK(!parsed && parsed.error() == scanner::DepthError::empty, where);
    return 0;
  }
  std::string digits = text[0] == '+' ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    FUZZ_CHECK(!parsed && parsed.error() == scanner::DepthError::invalid_digit, where);
    return 0;
  }
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // Compared as digit strings: fewer digits, or as many and not greater.
  const bool fits = digits.size() < max_digits.size() ||
                    (digits.size() == max_digits.size() && digits <= max_digits);
  if (!fits) {
    FUZZ_CHECK(!parsed && parsed.error() == scanner::DepthError::too_large, where);
    return 0;
  }
  FUZZ_CHECK(parsed.has_value(), where);
  FUZZ_CHECK(std::to_string(*parsed) == digits, where + " parsed " + std::to_string(*parsed));
  return 0;
}
