#pragma once
// The rules that decide whether a request comes from this user's own page:
// pure functions over the request's texts, each judged by a table test.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The Host header names this server: 127.0.0.1, localhost or [::1], with the
// server's port (the port may be left out only when it is 80).
[[nodiscard]] bool host_is_ours(std::string_view host, std::uint16_t port);

// The Origin header is this server's own origin as the page was opened at:
// "http://" followed by the request's Host, which must be ours.
[[nodiscard]] bool origin_is_ours(std::string_view origin, std::string_view host,
                                  std::uint16_t port);

// Compares a secret that a request offers with the server's in a time that
// depends only on the lengths, never on where the first difference is.
[[nodiscard]] bool secrets_equal(std::string_view offered, std::string_view secret);

// The secret of the server: the bytes of two random seeds as 64 lower-case
// hex digits (256 bits).
[[nodiscard]] std::string secret_from_seeds(const std::array<std::uint8_t, 16>& first,
                                            const std::array<std::uint8_t, 16>& second);

// The value of the cookie `name` in a Cookie header ("a=1; b=2").
[[nodiscard]] std::optional<std::string_view> cookie_value(std::string_view cookie_header,
                                                           std::string_view name);

// A request target split at its first '?'; the query without it.
struct Target {
  std::string_view path;
  std::string_view query;
};
[[nodiscard]] Target split_target(std::string_view target);

// The raw value of `name` in a query ("a=1&b=2"), not percent-decoded.
[[nodiscard]] std::optional<std::string_view> query_value(std::string_view query,
                                                          std::string_view name);

// A scan id as the server makes them (letters, digits, '-'; at most 64), the
// only form that it takes from a request before looking one up.
[[nodiscard]] bool is_plain_id(std::string_view id);

}  // namespace server
