#pragma once
// The little JSON the server speaks: writing strings and sizes, and reading a
// request body, which is one flat object of strings, numbers, booleans and nulls.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The text as a JSON string, quotes included. Bytes that are not valid UTF-8
// become U+FFFD.
[[nodiscard]] std::string json_string(std::string_view utf8);

// A size as a number when a double holds it exactly (at most 2^53), else as a
// string of digits, which the page reads as well.
[[nodiscard]] std::string json_size(std::uint64_t size);

// The members of a flat object: a string member holds its decoded text, a
// null holds nullopt, a number or boolean holds its text as written. Nested
// objects and arrays, duplicate keys and anything after the object are refused.
using FlatObject = std::map<std::string, std::optional<std::string>, std::less<>>;
[[nodiscard]] std::expected<FlatObject, std::string> parse_flat_object(std::string_view text);

}  // namespace server
