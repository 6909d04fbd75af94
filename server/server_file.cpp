#include "server/server_file.hpp"

#include <charconv>

#include "server/json.hpp"
#include "server/request_rules.hpp"

namespace server {

namespace {

template <typename Number>
std::optional<Number> number_of(const FlatObject& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->second) return std::nullopt;
  const std::string& text = *found->second;
  Number value{};
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || at != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string server_file_json(const ServerFile& file) {
  return "{\"address\":" + json_string("http://127.0.0.1:" + std::to_string(file.port) + "/") +
         ",\"port\":" + std::to_string(file.port) + ",\"secret\":" + json_string(file.secret) +
         ",\"pid\":" + std::to_string(file.process_id) + "}\n";
}

std::optional<ServerFile> parse_server_file(std::string_view text) {
  auto object = parse_flat_object(text);
  if (!object) return std::nullopt;
  const auto port = number_of<std::uint16_t>(*object, "port");
  const auto pid = number_of<std::uint64_t>(*object, "pid");
  const auto secret = object->find("secret");
  if (!port || *port == 0 || !pid || secret == object->end() || !secret->second ||
      secret->second->size() < 32 || !is_plain_id(*secret->second))
    return std::nullopt;
  return ServerFile{*port, *secret->second, *pid};
}

}  // namespace server
