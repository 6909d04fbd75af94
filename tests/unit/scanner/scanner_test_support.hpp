#pragma once
// Helpers shared by the visit and run tests: record texts for paths of the
// in-memory file system, a scripted clock and a stream that keeps its bytes.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/streams.hpp"
#include "scanner/records.hpp"

namespace scanner::testing {

// The printed path of an entry below root, as the entry path rule joins it.
inline std::string shown(std::string root, std::initializer_list<std::string_view> names) {
#if defined(_WIN32)
  constexpr char separator = '\\';
#else
  constexpr char separator = '/';
#endif
  for (auto name : names) (root += separator) += name;
  return root;
}

inline std::string file_line(const std::string& file, const std::string& parent,
                             std::uint64_t size) {
  return record_text(FileRecord{.file = file, .parent = parent, .total_size = size});
}
inline std::string subfolder_line(const std::string& parent, const std::string& subfolder,
                                  std::uint64_t total) {
  return record_text(
      SubfolderRecord{.parent = parent, .subfolder = subfolder, .total_size = total});
}
inline std::string progress_line(double progress) { return record_text(ProgressRecord{progress}); }
inline const std::string complete_line = record_text(CompleteRecord{});

inline constexpr std::uint64_t second = 1'000'000'000;

// Returns the scripted readings in turn, then the last one forever.
struct ScriptedClock {
  std::vector<std::uint64_t> readings{0};
  std::size_t reads = 0;

  std::uint64_t now_ns() {
    std::size_t at = std::min(reads, readings.size() - 1);
    ++reads;
    return readings[at];
  }
};

// Keeps every byte written to it, and each write separately.
class CapturingSink : public common::StreamSink {
 public:
  common::SinkResult write(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    text_.append(bytes);
    return {true, {}};
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t feed; (feed = text.find('\n', from)) != std::string::npos; from = feed + 1)
    lines.push_back(text.substr(from, feed - from));
  if (from != text.size()) lines.push_back(text.substr(from) + "<no line feed>");
  return lines;
}

inline std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace scanner::testing
