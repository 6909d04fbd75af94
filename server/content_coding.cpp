#include "server/content_coding.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace server {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Whether the quality among one listed coding's parameters (";q=0.5") is
// above 0 (no quality given is 1); nullopt when the value is no quality.
std::optional<bool> quality_above_zero(std::string_view parameters) {
  while (!parameters.empty()) {
    const auto semicolon = parameters.find(';', 1);
    const std::string_view parameter = trimmed(parameters.substr(1, semicolon - 1));
    parameters =
        semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon);
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos || !same_name(trimmed(parameter.substr(0, equals)), "q"))
      continue;
    // A quality is "0" or "1" with at most three decimals; above zero when
    // any digit is not 0.
    const std::string_view value = trimmed(parameter.substr(equals + 1));
    if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1'))
      return std::nullopt;
    if (value.size() > 1 && value[1] != '.') return std::nullopt;
    if (!std::ranges::all_of(value.substr(std::min<std::size_t>(2, value.size())),
                             [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return value.find_first_not_of("0.") != std::string_view::npos;
  }
  return true;
}

}  // namespace

bool accepts_gzip(std::string_view accept_encoding) {
  std::optional<bool> gzip;
  std::optional<bool> any;
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    const std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const auto semicolon = item.find(';');
    const std::string_view name = trimmed(item.substr(0, semicolon));
    const auto above_zero = quality_above_zero(
        semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon));
    if (!above_zero) continue;
    if (same_name(name, "gzip") || same_name(name, "x-gzip"))
      gzip = gzip.value_or(true) && *above_zero;
    else if (name == "*")
      any = *above_zero;
  }
  return gzip.value_or(any.value_or(false));
}

}  // namespace server
