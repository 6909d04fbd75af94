#include "server/record_tally.hpp"

#include <charconv>
#include <limits>

namespace server {

void RecordTally::add(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto feed = bytes.find('\n');
    if (feed == std::string_view::npos) {
      partial_.append(bytes);
      return;
    }
    if (partial_.empty()) {
      count_line(bytes.substr(0, feed));
    } else {
      partial_.append(bytes.substr(0, feed));
      count_line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(feed + 1);
  }
}

void RecordTally::count_line(std::string_view line) {
  ++lines_;
  // A FileRecord's keys come in the order "file", "parent", "totalSize"; a
  // quote inside a name is escaped, so the last ',"totalSize":' is the key.
  constexpr std::string_view file_start = "{\"file\":";
  constexpr std::string_view size_key = ",\"totalSize\":";
  if (line.starts_with(file_start)) {
    const auto key = line.rfind(size_key);
    if (key == std::string_view::npos) return;
    const char* from = line.data() + key + size_key.size();
    std::uint64_t size = 0;
    if (std::from_chars(from, line.data() + line.size(), size).ec != std::errc{}) return;
    ++files_;
    total_ = size > std::numeric_limits<std::uint64_t>::max() - total_
                 ? std::numeric_limits<std::uint64_t>::max()
                 : total_ + size;
  } else if (line == "{\"status\":\"complete\"}") {
    ++completes_;
  }
}

}  // namespace server
