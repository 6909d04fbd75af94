#pragma once
// The kept scans: each completed scan's records, gzip-compressed, one file per
// scan in the history folder. The gzip header's comment field holds the scan's
// description as JSON (root, start and end, total, file count), so that a scan
// and its description are one file, written under a temporary name and
// renamed when whole.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct ScanFacts {
  std::string root;     // UTF-8, as the page shows it
  std::string started;  // ISO-8601 UTC
  std::string ended;
  std::uint64_t total = 0;
  std::uint64_t files = 0;
};

struct HistoryEntry {
  std::string id;
  std::optional<ScanFacts> facts;  // nullopt: the file cannot be read
  std::string unreadable;          // why not, when it cannot
  std::filesystem::path file;
};

class History {
 public:
  // Keeps at most `keep` scans of each root in `folder`, which is created
  // when a scan is first kept. Leftovers of an interrupted write are removed.
  History(std::filesystem::path folder, unsigned keep);

  // Every kept scan, newest first; a file that cannot be read is listed with
  // the reason.
  [[nodiscard]] std::vector<HistoryEntry> entries() const;

  // The entry of the id, when it is listed.
  [[nodiscard]] std::optional<HistoryEntry> entry(std::string_view id) const;

  // Compresses the records file into the history as `id` (a plain id that
  // sorts by the start time) and removes the oldest scans of the same root
  // beyond the limit. On failure nothing of it is left behind and the result
  // says why.
  [[nodiscard]] std::expected<void, std::string> keep(const std::filesystem::path& records,
                                                      const std::string& id,
                                                      const ScanFacts& facts) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  unsigned keep_;
};

// The description of a kept scan as it stands in the gzip comment, and back.
[[nodiscard]] std::string facts_json(const ScanFacts& facts);
[[nodiscard]] std::expected<ScanFacts, std::string> facts_from_json(std::string_view text);

// The comment of a gzip header at the start of `bytes`, or why there is none.
[[nodiscard]] std::expected<std::string, std::string> gzip_comment(std::string_view bytes);

}  // namespace server
