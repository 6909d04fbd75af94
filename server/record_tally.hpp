#pragma once
// Counts what a scan's record lines say while they stream past: lines, files,
// the files' total size and the completion records. Reads only the few keys it
// needs, never the whole record.
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

class RecordTally {
 public:
  // Takes the next bytes of the stream; lines may be split anywhere.
  void add(std::string_view bytes);

  std::uint64_t lines() const { return lines_; }
  std::uint64_t files() const { return files_; }
  std::uint64_t total() const { return total_; }  // sum of the files' "totalSize", saturating
  std::uint64_t completes() const { return completes_; }

 private:
  void count_line(std::string_view line);

  std::string partial_;  // a line whose line feed has not come yet
  std::uint64_t lines_ = 0;
  std::uint64_t files_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t completes_ = 0;
};

}  // namespace server
