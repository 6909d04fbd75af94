#include "scanner/records.hpp"

#include <charconv>

namespace scanner {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_unsigned(std::string& out, std::uint64_t value) {
  char digits[20];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Room for the quotes and a few escapes, so that most texts need one allocation.
std::size_t estimate(std::string_view a, std::string_view b) { return a.size() + b.size() + 64; }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
