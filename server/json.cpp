#include "server/json.hpp"

#include "common/utf.hpp"

namespace server {

std::string json_string(std::string_view utf8) {
  const std::string text = common::utf8_lossy(utf8);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      constexpr std::string_view digits = "0123456789abcdef";
      out += "\\u00";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string json_size(std::uint64_t size) {
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  if (size <= exact_limit) return std::to_string(size);
  return '"' + std::to_string(size) + '"';
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<FlatObject, std::string> object() {
    FlatObject members;
    skip_blanks();
    if (!take('{')) return fail("a JSON object was expected");
    skip_blanks();
    if (!take('}')) {
      while (true) {
        skip_blanks();
        auto key = string();
        if (!key) return std::unexpected(key.error());
        skip_blanks();
        if (!take(':')) return fail("':' was expected");
        skip_blanks();
        auto value = scalar();
        if (!value) return std::unexpected(value.error());
        if (!members.emplace(std::move(*key), std::move(*value)).second)
          return fail("a key is given twice");
        skip_blanks();
        if (take('}')) break;
        if (!take(',')) return fail("',' or '}' was expected");
      }
    }
    skip_blanks();
    if (at_ != text_.size()) return fail("text follows the object");
    return members;
  }

 private:
  static std::unexpected<std::string> fail(std::string why) {
    return std::unexpected(std::move(why));
  }

  void skip_blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::expected<std::optional<std::string>, std::string> scalar() {
    if (at_ < text_.size() && text_[at_] == '"') {
      auto text = string();
      if (!text) return std::unexpected(text.error());
      return std::optional<std::string>(std::move(*text));
    }
    if (take_word("null")) return std::optional<std::string>();
    if (take_word("true")) return std::optional<std::string>("true");
    if (take_word("false")) return std::optional<std::string>("false");
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           (std::string_view("0123456789+-.eE").find(text_[at_]) != std::string_view::npos))
      ++at_;
    if (at_ == start) return fail("a string, number, boolean or null was expected");
    return std::optional<std::string>(std::string(text_.substr(start, at_ - start)));
  }

  std::optional<unsigned> hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }

  static void append_utf8(std::string& out, unsigned point) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xc0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xe0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (point & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (point & 0x3f));
    }
  }

  std::expected<std::string, std::string> string() {
    if (!take('"')) return fail("a string was expected");
    std::string out;
    while (true) {
      if (at_ == text_.size()) return fail("a string is not closed");
      const char c = text_[at_++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) return fail("a string is not closed");
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return fail("a bad \\u escape");
          unsigned point = *unit;
          if (point >= 0xd800 && point < 0xdc00) {
            if (!take_word("\\u")) return fail("an unpaired surrogate");
            auto low = hex4();
            if (!low || *low < 0xdc00 || *low >= 0xe000) return fail("an unpaired surrogate");
            point = 0x10000 + ((point - 0xd800) << 10) + (*low - 0xdc00);
          } else if (point >= 0xdc00 && point < 0xe000) {
            return fail("an unpaired surrogate");
          }
          append_utf8(out, point);
          break;
        }
        default: return fail("a bad escape in a string");
      }
    }
    if (!common::is_valid_utf8(out)) return fail("a string is not valid UTF-8");
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::expected<FlatObject, std::string> parse_flat_object(std::string_view text) {
  return Reader(text).object();
}

}  // namespace server
