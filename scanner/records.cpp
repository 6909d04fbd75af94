#include "scanner/records.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace scanner {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_unsigned(std::string& out, std::uint64_t value) {
  char digits[20];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Room for the quotes and a few escapes, so that most texts need one allocation.
std::size_t estimate(std::string_view a, std::string_view b) { return a.size() + b.size() + 64; }

// Whether any of the eight bytes at bytes is a control byte, '"' or '\\'.
// (w - n in every lane) & ~w & the high bits is nonzero exactly when some
// byte of w is below n (for n up to 0x80): a borrow only carries upwards from
// a lane that is itself below n. A byte equals c when its lane of w ^ c is
// below 1.
bool any_needs_escape(const char* bytes) {
  constexpr std::uint64_t lanes = 0x0101010101010101;
  constexpr std::uint64_t high_bits = 0x8080808080808080;
  const auto any_below = [](std::uint64_t word, std::uint64_t bound) {
    return ((word - lanes * bound) & ~word & high_bits) != 0;
  };
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return any_below(word, 0x20) || any_below(word ^ (lanes * '"'), 1) ||
         any_below(word ^ (lanes * '\\'), 1);
}

// The JSON string form of text without its quotes.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Paths are long runs of plain bytes: passed over eight at a time.
    while (i + sizeof(std::uint64_t) <= text.size() && !any_needs_escape(text.data() + i))
      i += sizeof(std::uint64_t);
    if (i == text.size()) break;
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(hex_digits[byte >> 4]);
        out.push_back(hex_digits[byte & 0xF]);
    }
  }
  out.append(text, plain_from);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_escaped(out, text);
  out.push_back('"');
}

void append_json_double(std::string& out, double value) {
  // The shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
  char scientific[32];
  const char* end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                  std::chars_format::scientific)
                        .ptr;
  std::string_view text(scientific, static_cast<std::size_t>(end - scientific));
  auto e_at = text.find('e');
  std::string_view mantissa = text.substr(0, e_at);
  int exponent10 = 0;
  std::string_view exponent_text = text.substr(e_at + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent10);

  char digits[20];
  int length = 0;
  for (char c : mantissa)
    if (c != '.') digits[length++] = c;
  std::string_view d(digits, static_cast<std::size_t>(length));

  // With value = 0.d1...dL x 10^e: the digits' decimal point sits after e digits.
  const int e = exponent10 + 1;
  if (length <= e && e <= 16) {
    out.append(d);
    out.append(static_cast<std::size_t>(e - length), '0');
    out += ".0";
  } else if (1 <= e && e <= 16) {
    out.append(d.substr(0, static_cast<std::size_t>(e)));
    out.push_back('.');
    out.append(d.substr(static_cast<std::size_t>(e)));
  } else if (-4 <= e && e <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e), '0');
    out.append(d);
  } else {
    out.push_back(d.front());
    if (length > 1) {
      out.push_back('.');
      out.append(d.substr(1));
    }
    out.push_back('e');
    char exponent_digits[8];
    out.append(exponent_digits,
               std::to_chars(exponent_digits, exponent_digits + sizeof exponent_digits, e - 1).ptr);
  }
}

// The record texts below are exact interface texts, kept as they are: readers
// match them byte for byte, key order and the absence of blanks included.

std::string record_text(const FileRecord& record) {
  std::string out;
  out.reserve(estimate(record.file, record.parent));
  out += "{\"file\":";
  append_json_string(out, record.file);
  out += ",\"parent\":";
  append_json_string(out, record.parent);
  out += ",\"totalSize\":";
  append_unsigned(out, record.total_size);
  out.push_back('}');
  return out;
}

// A JSON string escapes byte by byte, so the escaped parent followed by the
// escaped rest is the escaped path.
FileRecordTexts::FileRecordTexts(std::string_view parent) {
  file_start_ = "{\"file\":\"";
  append_escaped(file_start_, parent);
  parent_ = "\",\"parent\":";
  append_json_string(parent_, parent);
  parent_ += ",\"totalSize\":";
}

void FileRecordTexts::append_line(std::string& out, std::string_view rest,
                                  std::uint64_t total_size) const {
  out += file_start_;
  append_escaped(out, rest);
  out += parent_;
  append_unsigned(out, total_size);
  out += "}\n";
}

std::string record_text(const SubfolderRecord& record) {
  std::string out;
  out.reserve(estimate(record.parent, record.subfolder));
  out += "{\"parent\":";
  append_json_string(out, record.parent);
  out += ",\"subfolder\":";
  append_json_string(out, record.subfolder);
  out += ",\"totalSize\":";
  append_unsigned(out, record.total_size);
  out.push_back('}');
  return out;
}

std::string record_text(const ProgressRecord& record) {
  std::string out = "{\"progress\":";
  append_json_double(out, record.progress);
  out += ",\"status\":\"progress\"}";
  return out;
}

std::string record_text(const CompleteRecord&) { return "{\"status\":\"complete\"}"; }

}  // namespace scanner
