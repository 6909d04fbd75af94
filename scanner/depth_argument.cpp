#include "scanner/depth_argument.hpp"

#include <limits>

namespace scanner {

std::expected<std::uint64_t, DepthError> parse_depth(std::string_view text) {
  if (text.empty()) return std::unexpected(DepthError::empty);
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  // A lone sign has no digit to stand for; it is no more a number than "x".
  if (digits.empty()) return std::unexpected(DepthError::invalid_digit);
  for (char c : digits)
    if (c < '0' || c > '9') return std::unexpected(DepthError::invalid_digit);

  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::unexpected(DepthError::too_large);
    value = value * 10 + digit;
  }
  return value;
}

std::string_view depth_error_text(DepthError error) {
  switch (error) {
    case DepthError::empty: return "cannot parse a number from empty text";
    case DepthError::invalid_digit: return "invalid digit found in the text";
    case DepthError::too_large: return "number too large for an unsigned 64-bit integer";
  }
  return "unknown failure";
}

}  // namespace scanner
