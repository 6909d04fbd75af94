// Text conversions behind every printed path.
//  - The input read as UTF-16 units: the lossy conversion (the Windows path
//    text) is always well-formed UTF-8 and equals an independent encoder's
//    output; for input without unpaired surrogates the strict conversion
//    succeeds with the same bytes, 1, 2 or 3 bytes per unit and 4 per pair;
//    with one it fails; UTF-8 back to UTF-16 restores the units, each unpaired
//    surrogate as U+FFFD.
//  - The input read as bytes: validity agrees with an independent decoder;
//    the lossy repair (the POSIX path text) is well-formed, leaves valid input
//    unchanged and replaces each maximal ill-formed subpart by one U+FFFD; the
//    complete-prefix cut stops exactly before a trailing incomplete sequence.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/utf.hpp"
#include "fuzz/check.hpp"

namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one sequence at text[i] by the table of well-formed UTF-8 byte
// sequences (Unicode, table 3-7). Returns the length of the well-formed
// sequence, or 0 with *subpart set to the length of its maximal subpart (at
// least 1) when it is ill-formed. *complete_prefix tells whether the bytes
// that remain are a proper prefix of some well-formed sequence.
std::size_t decode(const std::string& text, std::size_t i, std::size_t* subpart,
                   bool* complete_prefix) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  *complete_prefix = false;
  unsigned low = 0x80, high = 0xBF;
  std::size_t length;
  if (lead <= 0x7F) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) {
      *subpart = k;
      *complete_prefix = true;
      return 0;
    }
    const unsigned b = byte(i + k);
    if (b < low || b > high) {
      *subpart = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

bool well_formed(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t subpart;
    bool prefix;
    const std::size_t length = decode(text, i, &subpart, &prefix);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void check_utf16(const std::u16string& units) {
  std::string expected;
  std::u16string restored;
  std::size_t predicted_length = 0;
  bool unpaired = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
      encode(expected, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      restored += unit;
      restored += units[++i];
      predicted_length += 4;
    } else if (is_high(unit) || is_low(unit)) {
      encode(expected, 0xFFFD);
      restored += char16_t{0xFFFD};
      unpaired = true;
    } else {
      encode(expected, unit);
      restored += unit;
      predicted_length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }

  const std::string lossy = common::utf16_to_utf8_lossy(units);
  FUZZ_CHECK(lossy == expected, "units " + fuzz::shown(units) + "\nlossy " + fuzz::shown(lossy) +
                                    "\nexpected " + fuzz::shown(expected));
  FUZZ_CHECK(well_formed(lossy), "units " + fuzz::shown(units));
  FUZZ_CHECK(common::is_valid_utf8(lossy), "lossy " + fuzz::shown(lossy));

  const std::optional<std::string> strict = common::utf16_to_utf8(units);
  FUZZ_CHECK(strict.has_value() == !unpaired, "units " + fuzz::shown(units));
  if (strict) {
    FUZZ_CHECK(*strict == lossy, "units " + fuzz::shown(units));
    FUZZ_CHECK(strict->size() == predicted_length, "units " + fuzz::shown(units));
  }

  const std::u16string back = common::utf8_to_utf16(lossy);
  FUZZ_CHECK(back == restored, "lossy " + fuzz::shown(lossy) + "\nback " + fuzz::shown(back) +
                                   "\nexpected " + fuzz::shown(restored));
}

void check_utf8(const std::string& bytes) {
  std::string expected;
  bool valid = true;
  std::size_t incomplete_at = bytes.size();
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t subpart = 0;
    bool prefix = false;
    const std::size_t length = decode(bytes, i, &subpart, &prefix);
    if (length) {
      expected.append(bytes, i, length);
      i += length;
    } else {
      valid = false;
      expected += "\xEF\xBF\xBD";
      if (prefix) incomplete_at = i;
      i += subpart;
    }
  }

  FUZZ_CHECK(common::is_valid_utf8(bytes) == valid, "bytes " + fuzz::shown(bytes));
  const std::string repaired = common::utf8_lossy(bytes);
  FUZZ_CHECK(repaired == expected, "bytes " + fuzz::shown(bytes) + "\nrepaired " +
                                       fuzz::shown(repaired) + "\nexpected " +
                                       fuzz::shown(expected));
  FUZZ_CHECK(well_formed(repaired), "bytes " + fuzz::shown(bytes));
  if (valid) FUZZ_CHECK(repaired == bytes, "bytes " + fuzz::shown(bytes));

  const std::size_t cut = common::complete_utf8_prefix(bytes);
  FUZZ_CHECK(cut == incomplete_at, "bytes " + fuzz::shown(bytes) + "\ncut " + std::to_string(cut) +
                                       " expected " + std::to_string(incomplete_at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  check_utf16(units);
  check_utf8(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
