#include "server/request_rules.hpp"

#include <algorithm>

namespace server {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool host_is_ours(std::string_view host, std::uint16_t port) {
  std::string_view name = host;
  const auto colon = host.rfind(':');
  const bool bracketed = !host.empty() && host.front() == '[';
  const bool has_port = colon != std::string_view::npos && (!bracketed || colon > host.find(']'));
  if (has_port) {
    name = host.substr(0, colon);
    if (host.substr(colon + 1) != std::to_string(port)) return false;
  } else if (port != 80) {
    return false;
  }
  return name == "127.0.0.1" || name == "[::1]" || equal_ignoring_case(name, "localhost");
}

bool origin_is_ours(std::string_view origin, std::string_view host, std::uint16_t port) {
  constexpr std::string_view scheme = "http://";
  return host_is_ours(host, port) && origin.size() == scheme.size() + host.size() &&
         equal_ignoring_case(origin.substr(0, scheme.size()), scheme) &&
         equal_ignoring_case(origin.substr(scheme.size()), host);
}

bool secrets_equal(std::string_view offered, std::string_view secret) {
  // Every byte of the secret is looked at whatever the offered text holds.
  unsigned difference = offered.size() == secret.size() ? 0U : 1U;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const unsigned char given = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0;
    difference |= given ^ static_cast<unsigned char>(secret[i]);
  }
  return difference == 0 && !secret.empty();
}

std::string secret_from_seeds(const std::array<std::uint8_t, 16>& first,
                              const std::array<std::uint8_t, 16>& second) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (const auto* seed : {&first, &second})
    for (const std::uint8_t byte : *seed) {
      text += digits[byte >> 4];
      text += digits[byte & 15];
    }
  return text;
}

std::optional<std::string_view> cookie_value(std::string_view cookie_header,
                                             std::string_view name) {
  while (!cookie_header.empty()) {
    const auto end = cookie_header.find(';');
    std::string_view pair = cookie_header.substr(0, end);
    cookie_header =
        end == std::string_view::npos ? std::string_view{} : cookie_header.substr(end + 1);
    while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
    while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t')) pair.remove_suffix(1);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return pair.substr(equals + 1);
  }
  return std::nullopt;
}

Target split_target(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return pair.substr(equals + 1);
  }
  return std::nullopt;
}

bool is_plain_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace server
