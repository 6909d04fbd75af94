#pragma once
// Conversions between UTF-16 units, UTF-8 bytes and the text forms used in output.
#include <optional>
#include <string>
#include <string_view>

namespace common {

// UTF-16 to UTF-8; nullopt when the input holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view units);

// UTF-16 to UTF-8 where every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Bytes to valid UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
// Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 (assumed valid, as produced by the functions above) to UTF-16.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace common
