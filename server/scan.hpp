#pragma once
// One scan: vorlith as a child process, its standard output drained into the
// scan's records file at full speed, its standard error kept as messages.
// Pages follow the records file; nothing they do slows the child.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/native_string.hpp"
#include "server/history.hpp"

namespace common {
class ChildProcess;
}

namespace server {

class RecordTally;

struct VolumeSpace {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

struct ScanSettings {
  std::string id;
  common::NativeString root;  // as handed to vorlith
  std::filesystem::path vorlith;
  std::filesystem::path records_file;
  const History* history = nullptr;       // null: the scan is not kept
  std::string history_id;                 // the id it is kept as
  std::optional<VolumeSpace> volume;      // the drive's space, when root is a drive's root
  std::function<void()> changed;          // called from the scan's own threads
  std::function<void()> history_changed;  // called once the scan is kept
};

struct ScanStatus {
  std::string id;
  std::string root;
  bool running = false;
  std::string started;
  std::optional<std::string> ended;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t elapsed_ms = 0;
  bool stopped = false;
  std::optional<int> exit_status;
  std::vector<std::string> messages;
  std::optional<bool> kept;
  std::optional<std::string> keep_error;
  std::optional<std::string> history_id;
  std::optional<VolumeSpace> volume;
};

class Scan {
 public:
  // Starts vorlith ROOT 0; the message says why it could not start.
  [[nodiscard]] static std::expected<std::shared_ptr<Scan>, std::string> start(
      ScanSettings settings);

  // Stops a scan still running and waits for its threads.
  ~Scan();
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // Ends the child; returns once its output has ended.
  void stop();

  // Ends the child without waiting; `ended` is called once, from a scan
  // thread or at once, when its output has ended.
  void stop_then(std::function<void()> ended);

  [[nodiscard]] ScanStatus status() const;

  // How far the records file has been written, and whether it is whole.
  struct Written {
    std::uint64_t bytes;
    bool ended;
  };
  [[nodiscard]] Written written() const;

  // Calls wake once, from a scan thread or at once, as soon as more than
  // `have` bytes are written or the output has ended.
  void when_beyond(std::uint64_t have, std::function<void()> wake);

  const std::string& id() const { return settings_.id; }
  const common::NativeString& root() const { return settings_.root; }
  const std::filesystem::path& records_file() const { return settings_.records_file; }

  // Bounds on what is kept of the child's standard error.
  static constexpr std::size_t message_limit = 100;
  static constexpr std::size_t message_length_limit = 2000;

 private:
  explicit Scan(ScanSettings settings);
  void drain_output(std::ofstream out);
  void read_errors();
  void add_message(std::string line);
  void wake_followers(std::unique_lock<std::mutex>& lock);
  void finish(std::optional<int> exit_status, const RecordTally& tally, bool write_failed);

  ScanSettings settings_;
  std::unique_ptr<common::ChildProcess> child_;
  std::chrono::system_clock::time_point started_;
  std::chrono::steady_clock::time_point started_steady_;

  mutable std::mutex mutex_;
  std::condition_variable output_ended_signal_;
  std::uint64_t bytes_ = 0;
  std::uint64_t lines_ = 0;
  bool output_ended_ = false;
  bool stop_requested_ = false;
  std::optional<std::chrono::system_clock::time_point> ended_;
  std::uint64_t elapsed_ms_ = 0;
  std::optional<int> exit_status_;
  std::vector<std::string> messages_;
  std::size_t messages_dropped_ = 0;
  std::optional<bool> kept_;
  std::optional<std::string> keep_error_;
  std::vector<std::function<void()>> followers_;
  std::vector<std::function<void()>> end_waiters_;

  std::thread errors_thread_;
  std::thread output_thread_;
};

}  // namespace server
