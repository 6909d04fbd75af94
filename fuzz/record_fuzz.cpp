// Record texts. Every text is one line of compact JSON that a strict reader
// takes back to the same keys, in byte order, and the same strings and numbers;
// each byte of a string is written in the one form that the escape table
// allows; valid UTF-8 in gives valid UTF-8 out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/utf.hpp"
#include "fuzz/check.hpp"
#include "scanner/records.hpp"

namespace {

struct Member {
  std::string key;
  bool is_string;
  std::string value;  // the string's bytes, or the number's text as written
};

// A strict reader for the one shape that records have: a flat object whose
// values are strings or numbers, with no white space anywhere. Besides reading,
// it refuses every string form other than the canonical one: raw bytes except
// for '"', '\\' and 0x00-0x1F; \b \t \n \f \r for those five; \u00xx in
// lowercase hex for the other control bytes.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<std::vector<Member>> object() {
    std::vector<Member> members;
    if (!take('{')) return std::nullopt;
    if (take('}')) return finish(members);
    do {
      Member member;
      auto key = string();
      if (!key || !take(':')) return std::nullopt;
      member.key = *key;
      if (peek() == '"') {
        auto value = string();
        if (!value) return std::nullopt;
        member.is_string = true;
        member.value = *value;
      } else {
        auto value = number();
        if (!value) return std::nullopt;
        member.is_string = false;
        member.value = *value;
      }
      members.push_back(member);
    } while (take(','));
    if (!take('}')) return std::nullopt;
    return finish(members);
  }

 private:
  std::optional<std::vector<Member>> finish(std::vector<Member>& members) {
    if (at_ != text_.size()) return std::nullopt;
    return members;
  }
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
  bool take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }
  bool digit() const { return peek() >= '0' && peek() <= '9'; }

  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    for (;;) {
      const int c = peek();
      if (c < 0 || c < 0x20) return std::nullopt;
      ++at_;
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      const int e = peek();
      ++at_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          const std::string_view hex = text_.substr(at_, 4);
          at_ += 4;
          if (hex.substr(0, 2) != "00") return std::nullopt;  // only control bytes
          unsigned value = 0;
          for (char h : hex.substr(2)) {
            const char* p = std::strchr("0123456789abcdef", h);
            if (h == 0 || !p) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(p - "0123456789abcdef");
          }
          const bool has_short_form =
              value != 0 && std::strchr("\b\t\n\f\r", static_cast<int>(value)) != nullptr;
          if (value >= 0x20 || has_short_form) {
            return std::nullopt;
          }
          out.push_back(static_cast<char>(value));
          break;
        }
        default: return std::nullopt;  // "\/" included: the slash is written as it is
      }
    }
  }

  // JSON's number grammar.
  std::optional<std::string> number() {
    const std::size_t start = at_;
    take('-');
    if (take('0')) {
    } else if (digit()) {
      while (digit()) ++at_;
    } else {
      return std::nullopt;
    }
    if (take('.')) {
      if (!digit()) return std::nullopt;
      while (digit()) ++at_;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digit()) return std::nullopt;
      while (digit()) ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

struct Expected {
  std::string key;
  bool is_string;
  std::string text;       // the string value
  std::uint64_t integer;  // the unsigned value, for "totalSize"
  double real;            // the double value, for "progress"
  bool is_real;
};

void check(const std::string& text, const std::vector<Expected>& expected, bool utf8_in) {
  const std::string where = "text " + fuzz::shown(text);
  FUZZ_CHECK(text.find('\n') == std::string::npos && text.find('\r') == std::string::npos, where);
  Reader reader(text);
  const auto members = reader.object();
  FUZZ_CHECK(members.has_value(), where);
  FUZZ_CHECK(members->size() == expected.size(), where);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Member& m = (*members)[i];
    const Expected& e = expected[i];
    FUZZ_CHECK(m.key == e.key, where);
    FUZZ_CHECK(m.is_string == e.is_string, where);
    if (e.is_string) {
      FUZZ_CHECK(m.value == e.text, where + "\nread " + fuzz::shown(m.value));
    } else if (e.is_real) {
      FUZZ_CHECK(std::strtod(m.value.c_str(), nullptr) == e.real, where);
    } else {
      // Plain digits, no sign, fraction or leading zero.
      FUZZ_CHECK(m.value.find_first_not_of("0123456789") == std::string::npos, where);
      FUZZ_CHECK(m.value == "0" || m.value[0] != '0', where);
      FUZZ_CHECK(std::strtoull(m.value.c_str(), nullptr, 10) == e.integer && m.value.size() <= 20,
                 where);
    }
  }
  if (utf8_in) FUZZ_CHECK(common::is_valid_utf8(text), where);
}

Expected string_member(std::string key, std::string value) {
  return {std::move(key), true, std::move(value), 0, 0.0, false};
}
Expected integer_member(std::string key, std::uint64_t value) {
  return {std::move(key), false, {}, value, 0.0, false};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const int kind = data.ConsumeIntegralInRange(0, 3);
  // Paths as printed are valid UTF-8; raw bytes are tried too, where only the
  // read-back is checked.
  const bool as_path_text = data.ConsumeBool();
  auto draw = [&] {
    std::string s = data.ConsumeRandomLengthString(64);
    return as_path_text ? common::utf8_lossy(s) : s;
  };
  const std::string a = draw();
  const std::string b = draw();
  const std::uint64_t total = data.ConsumeIntegral<std::uint64_t>();

  switch (kind) {
    case 0: {
      const std::string text =
          scanner::record_text(scanner::FileRecord{.file = a, .parent = b, .total_size = total});
      check(text,
            {string_member("file", a), string_member("parent", b),
             integer_member("totalSize", total)},
            as_path_text);
      break;
    }
    case 1: {
      const std::string text = scanner::record_text(
          scanner::SubfolderRecord{.parent = a, .subfolder = b, .total_size = total});
      check(text,
            {string_member("parent", a), string_member("subfolder", b),
             integer_member("totalSize", total)},
            as_path_text);
      break;
    }
    case 2: {
      // A progress value as a visit computes it: handled / total * 100.
      const std::uint64_t entries = total % (std::uint64_t{1} << 40) + 1;
      const std::uint64_t handled = data.ConsumeIntegralInRange<std::uint64_t>(1, entries);
      const double progress = static_cast<double>(handled) / static_cast<double>(entries) * 100.0;
      const std::string text = scanner::record_text(scanner::ProgressRecord{progress});
      check(text, {{"progress", false, {}, 0, progress, true}, string_member("status", "progress")},
            true);
      break;
    }
    default:
      check(scanner::record_text(scanner::CompleteRecord{}), {string_member("status", "complete")},
            true);
  }
  return 0;
}
