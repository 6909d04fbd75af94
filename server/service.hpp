#pragma once
// What the API does, apart from HTTP: the scans of this run, the history, the
// start screen's facts and the file manager. Every answer is a status and a
// JSON text; the HTTP front moves them.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/history.hpp"
#include "server/json.hpp"
#include "server/scan.hpp"

namespace server {

struct Reply {
  unsigned status = 200;
  std::string body;  // JSON
};

struct ServiceSettings {
  std::uint16_t port = 0;
  std::string secret;
  std::string version;
  std::filesystem::path vorlith;
  std::filesystem::path live_folder;                    // the records files of this run's scans
  std::optional<std::filesystem::path> history_folder;  // nullopt: --no-history
  unsigned keep = 5;
};

class Service {
 public:
  explicit Service(ServiceSettings settings);
  ~Service();

  [[nodiscard]] Reply state() const;
  [[nodiscard]] Reply start_scan(const FlatObject& body);
  [[nodiscard]] Reply scan_status(const FlatObject& body) const;
  [[nodiscard]] Reply show(const FlatObject& body) const;
  [[nodiscard]] Reply hand_over(const FlatObject& body);

  // Starts a scan of the folder; the id, or the refusal as a Reply.
  [[nodiscard]] std::expected<std::string, Reply> scan_folder(const std::string& path_utf8);

  // The address that lets a browser in: with the secret, and the scan's tab.
  [[nodiscard]] std::string entry_url(const std::optional<std::string>& scan_id) const;

  [[nodiscard]] std::shared_ptr<Scan> find_scan(std::string_view id) const;
  [[nodiscard]] std::optional<HistoryEntry> history_entry(std::string_view id) const;
  [[nodiscard]] std::vector<std::shared_ptr<Scan>> scans() const;

  // Counts every change of a scan or of the history, for the event streams.
  [[nodiscard]] std::uint64_t changes() const { return changes_->load(); }
  [[nodiscard]] std::uint64_t history_changes() const { return history_changes_->load(); }

  // Stops every scan still running and waits for them.
  void stop_all();

 private:
  ServiceSettings settings_;
  std::optional<History> history_;
  std::shared_ptr<std::atomic<std::uint64_t>> changes_;
  std::shared_ptr<std::atomic<std::uint64_t>> history_changes_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Scan>> scans_;
  std::uint64_t next_id_ = 1;
};

// A scan's status as JSON; with "type":"scan" first for an event line.
[[nodiscard]] std::string status_json(const ScanStatus& status, bool as_event);

// A refusal: the status with {"error": message}.
[[nodiscard]] Reply refusal(unsigned status, std::string_view message);

}  // namespace server
