#pragma once
// Conversions between UTF-16 units, UTF-8 bytes and the text forms used in output.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// UTF-16 to UTF-8; nullopt when the input holds an unpaired surrogate.
[[nodiscard]] std::optional<std::string> utf16_to_utf8(std::u16string_view units);

// UTF-16 to UTF-8 where every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Bytes to valid UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
// Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 (assumed valid, as produced by the functions above) to UTF-16; should
// an ill-formed subsequence slip in anyway, it becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The same into a caller's buffer of at least text.size() units, without
// allocating; returns the number of units written.
std::size_t utf8_to_utf16(std::string_view text, char16_t* out);

// The length of the longest prefix of bytes that does not end inside a UTF-8
// sequence which is still incomplete but could be completed by further bytes.
// Lets a writer that converts in pieces keep a split character for the next piece.
std::size_t complete_utf8_prefix(std::string_view bytes);

#if defined(_WIN32)
// The same conversions over wchar_t, which holds UTF-16 units on Windows.
[[nodiscard]] std::optional<std::string> utf16_to_utf8(std::wstring_view units);
std::string utf16_to_utf8_lossy(std::wstring_view units);
std::wstring utf8_to_wide(std::string_view text);
std::size_t utf8_to_utf16(std::string_view text, wchar_t* out);
#endif

}  // namespace common
