#pragma once
// server.json in the user's data folder: how a second spacemap finds the one
// that runs (its port, its secret, its process id). Only the user can read it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct ServerFile {
  std::uint16_t port = 0;
  std::string secret;
  std::uint64_t process_id = 0;
};

[[nodiscard]] std::string server_file_json(const ServerFile& file);

// The file's contents, or nullopt for a file that does not hold them.
[[nodiscard]] std::optional<ServerFile> parse_server_file(std::string_view text);

}  // namespace server
