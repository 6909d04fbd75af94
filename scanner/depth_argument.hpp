#pragma once
// The <depth> argument: an unsigned 64-bit decimal number.
#include <cstdint>
#include <expected>
#include <string_view>

namespace scanner {

enum class DepthError { empty, invalid_digit, too_large };

// One optional leading "+", then one or more ASCII digits (leading zeros
// allowed), at most 2^64 - 1. A text holding anything else is invalid_digit,
// even when its digits alone would also be too large.
[[nodiscard]] std::expected<std::uint64_t, DepthError> parse_depth(std::string_view text);

// What went wrong, for the fatal-error report.
std::string_view depth_error_text(DepthError error);

}  // namespace scanner
