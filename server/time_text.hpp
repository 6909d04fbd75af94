#pragma once
// Times as the server writes them: ISO-8601 in UTC, to the second.
#include <chrono>
#include <string>

namespace server {

// "2026-12-17T17:40:12Z".
[[nodiscard]] std::string iso8601_utc(std::chrono::system_clock::time_point time);

// "20261217T174012Z": the same time as it begins a history file's name, so
// that names sort by time.
[[nodiscard]] std::string compact_utc(std::chrono::system_clock::time_point time);

}  // namespace server
