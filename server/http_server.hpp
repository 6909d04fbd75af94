#pragma once
// The HTTP front of spacemap on 127.0.0.1, and the client side of a hand-over.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "server/options.hpp"

namespace server {

struct RunSettings {
  Options options;
  std::filesystem::path data_folder;  // server.json; scans/ unless --no-history
  std::filesystem::path vorlith;
  std::string version;
};

// Serves until Ctrl+C, or until the pages have gone: 20 s after the last
// page's event stream closed; when it opened the browser and no page came,
// 2 minutes after the start. Returns the exit status.
[[nodiscard]] int run_server(const RunSettings& settings);

// What came of asking a running server to take a folder.
struct HandOver {
  bool reached = false;  // false: nothing answers there; start a server of our own
  std::expected<std::string, std::string> url;  // the address to open, or the server's refusal
};

// POST /api/hand-over to the server on the port, as a page of its own would.
[[nodiscard]] HandOver request_hand_over(std::uint16_t port, const std::string& secret,
                                         const std::optional<std::string>& folder_utf8);

}  // namespace server
