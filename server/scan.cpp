#include "server/scan.hpp"

#include <fstream>

#include "common/child_process.hpp"
#include "common/utf.hpp"
#include "fsaccess/native_path.hpp"
#include "server/record_tally.hpp"
#include "server/time_text.hpp"

namespace server {

namespace {

// Large reads keep the child's pipe empty: the child never waits on us.
constexpr std::size_t output_chunk = 1024 * 1024;

}  // namespace

Scan::Scan(ScanSettings settings) : settings_(std::move(settings)) {}

std::expected<std::shared_ptr<Scan>, std::string> Scan::start(ScanSettings settings) {
  std::shared_ptr<Scan> scan(new Scan(std::move(settings)));
  auto child = common::ChildProcess::start(scan->settings_.vorlith.native(),
                                           {scan->settings_.root, common::NativeString(1, '0')});
  if (!child)
    return std::unexpected("cannot start " + fsaccess::path_text(scan->settings_.vorlith.native()) +
                           ": " + common::os_error_text(child.error()));
  scan->child_ = std::make_unique<common::ChildProcess>(std::move(*child));
  scan->started_ = std::chrono::system_clock::now();
  scan->started_steady_ = std::chrono::steady_clock::now();
  scan->errors_thread_ = std::thread([raw = scan.get()] { raw->read_errors(); });
  // The records file exists before the scan is known to anyone, so that a
  // reader who asks for the records at once finds it.
  std::ofstream out(scan->settings_.records_file, std::ios::binary | std::ios::trunc);
  scan->output_thread_ = std::thread(
      [raw = scan.get(), out = std::move(out)]() mutable { raw->drain_output(std::move(out)); });
  return scan;
}

Scan::~Scan() {
  stop();
  if (output_thread_.joinable()) output_thread_.join();
  if (errors_thread_.joinable()) errors_thread_.join();
}

void Scan::stop() {
  std::unique_lock lock(mutex_);
  if (output_ended_ || !child_) return;
  stop_requested_ = true;
  lock.unlock();
  child_->terminate();
  lock.lock();
  output_ended_signal_.wait(lock, [&] { return output_ended_; });
}

void Scan::stop_then(std::function<void()> ended) {
  std::unique_lock lock(mutex_);
  if (output_ended_ || !child_) {
    lock.unlock();
    ended();
    return;
  }
  stop_requested_ = true;
  end_waiters_.push_back(std::move(ended));
  lock.unlock();
  child_->terminate();
}

void Scan::drain_output(std::ofstream out) {
  bool write_failed = !out;
  if (write_failed)
    add_message("The scan file cannot be written: " +
                fsaccess::path_text(settings_.records_file.native()));
  RecordTally tally;
  std::vector<char> buffer(output_chunk);
  while (true) {
    auto got = child_->read_output(buffer);
    if (!got || *got == 0) break;
    const std::string_view bytes(buffer.data(), *got);
    if (!write_failed) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      if (!out) {
        write_failed = true;
        add_message("The scan file cannot be written further (is its disk full?): " +
                    fsaccess::path_text(settings_.records_file.native()));
      }
    }
    // Once the file fails, the child's output is still read, and dropped, so
    // the child is never left waiting on a full pipe.
    if (write_failed) continue;
    tally.add(bytes);
    std::unique_lock lock(mutex_);
    bytes_ += bytes.size();
    lines_ = tally.lines();
    wake_followers(lock);
    if (settings_.changed) settings_.changed();
  }
  out.close();
  const auto status = child_->wait();
  if (errors_thread_.joinable()) errors_thread_.join();
  finish(status ? std::optional<int>(*status) : std::nullopt, tally, write_failed);
}

void Scan::finish(std::optional<int> exit_status, const RecordTally& tally, bool write_failed) {
  const auto ended = std::chrono::system_clock::now();
  bool complete = false;
  {
    std::unique_lock lock(mutex_);
    ended_ = ended;
    elapsed_ms_ = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - started_steady_)
                                                 .count());
    exit_status_ = exit_status;
    output_ended_ = true;
    complete = !stop_requested_ && exit_status == 0 && tally.completes() >= 2 && !write_failed;
    // A stopped or incomplete scan is not kept; that is no failure to report.
    if (!settings_.history || !complete) kept_ = false;
    output_ended_signal_.notify_all();
    wake_followers(lock);
    auto waiting = std::move(end_waiters_);
    end_waiters_.clear();
    lock.unlock();
    for (auto& ended : waiting) ended();
  }
  if (settings_.changed) settings_.changed();
  if (!complete || !settings_.history) return;
  const ScanFacts facts{fsaccess::path_text(settings_.root), iso8601_utc(started_),
                        iso8601_utc(ended), tally.total(), tally.files()};
  auto kept = settings_.history->keep(settings_.records_file, settings_.history_id, facts);
  {
    std::lock_guard lock(mutex_);
    kept_ = kept.has_value();
    if (!kept) keep_error_ = "The scan was not kept: " + kept.error();
  }
  if (kept && settings_.history_changed) settings_.history_changed();
  if (settings_.changed) settings_.changed();
}

void Scan::read_errors() {
  std::string line;
  std::vector<char> buffer(64 * 1024);
  while (true) {
    auto got = child_->read_errors(buffer);
    if (!got || *got == 0) break;
    for (const char c : std::string_view(buffer.data(), *got)) {
      if (c == '\n') {
        add_message(std::move(line));
        line.clear();
      } else if (line.size() < message_length_limit) {
        line += c;
      }
    }
  }
  if (!line.empty()) add_message(std::move(line));
}

void Scan::add_message(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (messages_.size() >= message_limit) {
      ++messages_dropped_;
    } else {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      messages_.push_back(common::utf8_lossy(line));
    }
  }
  if (settings_.changed) settings_.changed();
}

void Scan::wake_followers(std::unique_lock<std::mutex>& lock) {
  auto waiting = std::move(followers_);
  followers_.clear();
  lock.unlock();
  for (auto& wake : waiting) wake();
  lock.lock();
}

void Scan::when_beyond(std::uint64_t have, std::function<void()> wake) {
  std::unique_lock lock(mutex_);
  if (bytes_ > have || output_ended_) {
    lock.unlock();
    wake();
    return;
  }
  followers_.push_back(std::move(wake));
}

Scan::Written Scan::written() const {
  std::lock_guard lock(mutex_);
  return {bytes_, output_ended_};
}

ScanStatus Scan::status() const {
  std::lock_guard lock(mutex_);
  ScanStatus status;
  status.id = settings_.id;
  status.root = fsaccess::path_text(settings_.root);
  status.running = !output_ended_;
  status.started = iso8601_utc(started_);
  if (ended_) status.ended = iso8601_utc(*ended_);
  status.records = lines_;
  status.bytes = bytes_;
  status.elapsed_ms =
      output_ended_
          ? elapsed_ms_
          : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started_steady_)
                                           .count());
  status.stopped = stop_requested_;
  status.exit_status = exit_status_;
  status.messages = messages_;
  if (messages_dropped_ > 0)
    status.messages.push_back("(" + std::to_string(messages_dropped_) + " more lines not shown)");
  status.kept = kept_;
  status.keep_error = keep_error_;
  if (kept_.value_or(false)) status.history_id = settings_.history_id;
  status.volume = settings_.volume;
  return status;
}

}  // namespace server
