#include "common/utf.hpp"

#include <cstdint>
#include <cstring>

namespace common {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// One step of UTF-8 decoding. For an ill-formed sequence, length is the
// maximal subpart: the lead byte and the continuation bytes that were still
// acceptable, so that one U+FFFD replaces exactly that much.
struct Utf8Step {
  std::size_t length;
  char32_t code_point;
  bool valid;
};

Utf8Step decode_utf8(const unsigned char* bytes, std::size_t available) {
  const unsigned lead = bytes[0];
  if (lead < 0x80) {
    return {1, lead, true};
  }
  std::size_t continuations = 0;
  char32_t code_point = 0;
  // The range allowed for the second byte rules out overlongs (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, replacement_character, false};
  }
  for (std::size_t k = 1; k <= continuations; ++k) {
    if (k >= available) {
      return {k, replacement_character, false};
    }
    const unsigned byte = bytes[k];
    if (byte < low || byte > high) {
      return {k, replacement_character, false};
    }
    code_point = (code_point << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {continuations + 1, code_point, true};
}

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// The length of the leading run of ASCII bytes, eight at a time: nearly every
// path and record that goes through here is plain ASCII.
std::size_t ascii_prefix(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t size = bytes.size();
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & high_bits) != 0) break;
  }
  while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

char* put_utf8(char* out, char32_t code_point) {
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code_point >> 6));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code_point >> 12));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code_point >> 18));
    *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Converts into out; returns false at the first unpaired surrogate unless
// lossy, in which case the surrogate becomes U+FFFD.
template <class Unit>
bool utf16_into_utf8(std::basic_string_view<Unit> units, std::string& out, bool lossy) {
  const std::size_t size = units.size();
  std::size_t ascii = 0;
  while (ascii < size && static_cast<char32_t>(units[ascii]) < 0x80) ++ascii;
  if (ascii == size) {
    out.assign(units.begin(), units.end());
    return true;
  }
  // Each remaining unit takes at most three bytes (a pair takes four for two).
  out.resize(ascii + (size - ascii) * 3);
  char* const begin = out.data();
  for (std::size_t i = 0; i < ascii; ++i) begin[i] = static_cast<char>(units[i]);
  char* cursor = begin + ascii;
  for (std::size_t i = ascii; i < size; ++i) {
    char32_t unit = static_cast<char16_t>(units[i]);
    if (unit < 0x80) {
      *cursor++ = static_cast<char>(unit);
      continue;
    }
    if (is_high_surrogate(unit) && i + 1 < size &&
        is_low_surrogate(static_cast<char16_t>(units[i + 1]))) {
      const char32_t low = static_cast<char16_t>(units[++i]);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (!lossy) return false;
      unit = replacement_character;
    }
    cursor = put_utf8(cursor, unit);
  }
  out.resize(static_cast<std::size_t>(cursor - begin));
  return true;
}

// Writes the UTF-16 form of text to out, which holds at least text.size()
// units: no UTF-8 sequence is shorter than its UTF-16 form.
template <class Unit>
std::size_t utf8_into_units(std::string_view text, Unit* out) {
  const std::size_t ascii = ascii_prefix(text);
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<Unit>(text[i]);
  Unit* cursor = out + ascii;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = ascii; i < text.size();) {
    const Utf8Step step = decode_utf8(bytes + i, text.size() - i);
    i += step.length;
    char32_t code_point = step.code_point;
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      *cursor++ = static_cast<Unit>(0xD800 + (code_point >> 10));
      *cursor++ = static_cast<Unit>(0xDC00 + (code_point & 0x3FF));
    } else {
      *cursor++ = static_cast<Unit>(code_point);
    }
  }
  return static_cast<std::size_t>(cursor - out);
}

template <class String>
String utf8_to_units(std::string_view text) {
  String out(text.size(), 0);
  out.resize(utf8_into_units(text, out.data()));
  return out;
}

// The offset of the first ill-formed subsequence, or size when there is none.
std::size_t first_invalid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = ascii_prefix(bytes);
  while (i < bytes.size()) {
    if (data[i] < 0x80) {
      i += ascii_prefix(bytes.substr(i));
      continue;
    }
    const Utf8Step step = decode_utf8(data + i, bytes.size() - i);
    if (!step.valid) return i;
    i += step.length;
  }
  return bytes.size();
}

}  // namespace

std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
  std::string out;
  if (!utf16_into_utf8(units, out, false)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  utf16_into_utf8(units, out, true);
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return first_invalid_utf8(bytes) == bytes.size(); }

std::string utf8_lossy(std::string_view bytes) {
  std::size_t i = first_invalid_utf8(bytes);
  std::string out(bytes.substr(0, i));
  if (i == bytes.size()) return out;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  while (i < bytes.size()) {
    const Utf8Step step = decode_utf8(data + i, bytes.size() - i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += step.length;
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) { return utf8_to_units<std::u16string>(text); }

std::size_t utf8_to_utf16(std::string_view text, char16_t* out) {
  return utf8_into_units(text, out);
}

std::size_t complete_utf8_prefix(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  // A sequence is at most four bytes, so an incomplete one starts within the last three.
  for (std::size_t start = size > 3 ? size - 3 : 0; start < size; ++start) {
    if (data[start] < 0xC2 || data[start] > 0xF4) continue;
    const Utf8Step step = decode_utf8(data + start, size - start);
    // Ill-formed only because the bytes ran out: the rest may arrive later.
    if (!step.valid && step.length == size - start) return start;
  }
  return size;
}

#if defined(_WIN32)
std::optional<std::string> utf16_to_utf8(std::wstring_view units) {
  std::string out;
  if (!utf16_into_utf8(units, out, false)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::wstring_view units) {
  std::string out;
  utf16_into_utf8(units, out, true);
  return out;
}

std::wstring utf8_to_wide(std::string_view text) { return utf8_to_units<std::wstring>(text); }

std::size_t utf8_to_utf16(std::string_view text, wchar_t* out) {
  return utf8_into_units(text, out);
}
#endif

}  // namespace common
