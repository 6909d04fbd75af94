#include "server/service.hpp"

#include <algorithm>
#include <system_error>

#include "common/desktop.hpp"
#include "common/random.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/volumes.hpp"
#include "server/path_rules.hpp"
#include "server/request_rules.hpp"
#include "server/time_text.hpp"

namespace server {

namespace {

std::string optional_text(const std::optional<std::string>& text) {
  return text ? json_string(*text) : "null";
}

std::string volume_json(const fsaccess::Volume& volume) {
  return "{\"root\":" + json_string(fsaccess::path_text(volume.root)) +
         ",\"label\":" + json_string(volume.label) +
         ",\"fileSystem\":" + json_string(volume.file_system) +
         ",\"kind\":" + json_string(volume.kind) + ",\"total\":" + json_size(volume.total) +
         ",\"free\":" + json_size(volume.free) + "}";
}

std::string history_json(const HistoryEntry& entry) {
  if (!entry.facts)
    return "{\"id\":" + json_string(entry.id) + ",\"unreadable\":" + json_string(entry.unreadable) +
           "}";
  const ScanFacts& facts = *entry.facts;
  return "{\"id\":" + json_string(entry.id) + ",\"root\":" + json_string(facts.root) +
         ",\"started\":" + json_string(facts.started) + ",\"ended\":" + json_string(facts.ended) +
         ",\"total\":" + json_size(facts.total) + ",\"files\":" + json_size(facts.files) + "}";
}

std::optional<std::string> member(const FlatObject& body, std::string_view key) {
  const auto found = body.find(key);
  return found == body.end() ? std::nullopt : found->second;
}

// The folder as the scan takes it: as the user gave it, made absolute when it
// is relative (the server's working folder is not the user's).
std::filesystem::path scan_root_of(const std::filesystem::path& folder) {
  if (folder.is_absolute()) return folder;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute;
}

std::string hex_of(const std::array<std::uint8_t, 16>& bytes, std::size_t count) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

Reply refusal(unsigned status, std::string_view message) {
  return {status, "{\"error\":" + json_string(message) + "}"};
}

std::string status_json(const ScanStatus& status, bool as_event) {
  std::string messages = "[";
  for (const auto& message : status.messages) {
    if (messages.size() > 1) messages += ',';
    messages += json_string(message);
  }
  messages += ']';
  std::string volume = "null";
  if (status.volume)
    volume = "{\"total\":" + json_size(status.volume->total) +
             ",\"free\":" + json_size(status.volume->free) + "}";
  return std::string(as_event ? "{\"type\":\"scan\"," : "{") + "\"id\":" + json_string(status.id) +
         ",\"root\":" + json_string(status.root) +
         ",\"running\":" + (status.running ? "true" : "false") +
         ",\"started\":" + json_string(status.started) +
         ",\"ended\":" + optional_text(status.ended) + ",\"records\":" + json_size(status.records) +
         ",\"bytes\":" + json_size(status.bytes) +
         ",\"elapsedMs\":" + json_size(status.elapsed_ms) +
         ",\"stopped\":" + (status.stopped ? "true" : "false") +
         ",\"exitStatus\":" + (status.exit_status ? std::to_string(*status.exit_status) : "null") +
         ",\"messages\":" + messages +
         ",\"kept\":" + (status.kept ? (*status.kept ? "true" : "false") : "null") +
         ",\"keepError\":" + optional_text(status.keep_error) +
         ",\"historyId\":" + optional_text(status.history_id) + ",\"volume\":" + volume + "}";
}

Service::Service(ServiceSettings settings)
    : settings_(std::move(settings)),
      changes_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      history_changes_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
  if (settings_.history_folder) history_.emplace(*settings_.history_folder, settings_.keep);
}

Service::~Service() { stop_all(); }

void Service::stop_all() {
  for (const auto& scan : scans()) scan->stop();
}

std::vector<std::shared_ptr<Scan>> Service::scans() const {
  std::lock_guard lock(mutex_);
  return scans_;
}

std::shared_ptr<Scan> Service::find_scan(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& scan : scans_)
    if (scan->id() == id) return scan;
  return nullptr;
}

std::optional<HistoryEntry> Service::history_entry(std::string_view id) const {
  if (!history_) return std::nullopt;
  return history_->entry(id);
}

Reply Service::state() const {
  std::string home = "null";
  if (auto folder = common::home_folder()) home = json_string(fsaccess::path_text(*folder));
  std::string volumes = "[";
  for (const auto& volume : fsaccess::list_volumes()) {
    if (volumes.size() > 1) volumes += ',';
    volumes += volume_json(volume);
  }
  volumes += ']';
  std::string history = "[";
  if (history_)
    for (const auto& entry : history_->entries()) {
      if (history.size() > 1) history += ',';
      history += history_json(entry);
    }
  history += ']';
  std::string scans = "[";
  auto all = this->scans();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (scans.size() > 1) scans += ',';
    scans += status_json((*it)->status(), false);
  }
  scans += ']';
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  return {200, "{\"version\":" + json_string(settings_.version) + ",\"home\":" + home +
                   ",\"separator\":" + json_string(separator) + ",\"volumes\":" + volumes +
                   ",\"history\":" + history + ",\"scans\":" + scans +
                   ",\"keep\":" + std::to_string(settings_.keep) +
                   ",\"historyEnabled\":" + (history_ ? "true" : "false") + "}"};
}

std::expected<std::string, Reply> Service::scan_folder(const std::string& path_utf8) {
  if (path_utf8.empty()) return std::unexpected(refusal(400, "No folder was given."));
  const std::filesystem::path folder(fsaccess::native_path_from_utf8(path_utf8));
  std::error_code error;
  const auto kind = std::filesystem::status(folder, error).type();
  if (kind == std::filesystem::file_type::not_found ||
      (error && kind == std::filesystem::file_type::none))
    return std::unexpected(refusal(400, "The folder " + path_utf8 + " does not exist."));
  if (kind != std::filesystem::file_type::directory)
    return std::unexpected(refusal(400, path_utf8 + " is not a folder."));

  const auto root = scan_root_of(folder);
  std::string id;
  {
    std::lock_guard lock(mutex_);
    id = std::to_string(next_id_++);
  }
  ScanSettings scan;
  scan.id = id;
  scan.root = root.native();
  scan.vorlith = settings_.vorlith;
  scan.records_file = settings_.live_folder / (id + ".jsonl");
  if (history_) {
    scan.history = &*history_;
    scan.history_id =
        compact_utc(std::chrono::system_clock::now()) + "-" + hex_of(common::random_seed(), 4);
  }
  if (auto volume = fsaccess::volume_at_root(root.native()))
    scan.volume = VolumeSpace{volume->total, volume->free};
  scan.changed = [changes = changes_] { ++*changes; };
  scan.history_changed = [changes = history_changes_] { ++*changes; };
  auto started = Scan::start(std::move(scan));
  if (!started) return std::unexpected(refusal(500, started.error()));
  {
    std::lock_guard lock(mutex_);
    scans_.push_back(std::move(*started));
  }
  ++*changes_;
  return id;
}

Reply Service::start_scan(const FlatObject& body) {
  std::optional<std::string> path = member(body, "path");
  if (const auto rescan = member(body, "rescan")) {
    const auto scan = find_scan(*rescan);
    std::optional<HistoryEntry> kept;
    if (!scan) kept = history_entry(*rescan);
    if (!scan && !(kept && kept->facts)) return refusal(404, "There is no scan " + *rescan + ".");
    path = scan ? fsaccess::path_text(scan->root()) : kept->facts->root;
  }
  if (!path) return refusal(400, "Give the folder to scan as \"path\".");
  auto id = scan_folder(*path);
  if (!id) return id.error();
  // The new scan's status, its id among it: the page that started it asks
  // for its records at once, without a round trip for the status first.
  return {200, status_json(find_scan(*id)->status(), false)};
}

Reply Service::scan_status(const FlatObject& body) const {
  const auto id = member(body, "id");
  const auto scan = id ? find_scan(*id) : nullptr;
  if (!scan) return refusal(404, "There is no such scan.");
  return {200, status_json(scan->status(), false)};
}

Reply Service::show(const FlatObject& body) const {
  const auto path = member(body, "path");
  if (!path) return refusal(400, "Give the path to show as \"path\".");
  const common::NativeString native = fsaccess::native_path_from_utf8(*path);
  const auto all = scans();
  const bool allowed = std::ranges::any_of(
      all, [&](const std::shared_ptr<Scan>& scan) { return path_is_within(native, scan->root()); });
  if (!allowed)
    return refusal(403, "Only files and folders of a scan that spacemap ran can be shown.");
  auto shown = common::show_in_file_manager(native);
  if (!shown)
    return refusal(500, "The file manager could not be asked to show it: " +
                            common::os_error_text(shown.error()));
  return {200, "{}"};
}

Reply Service::hand_over(const FlatObject& body) {
  std::optional<std::string> scan_id;
  if (const auto path = member(body, "path")) {
    auto id = scan_folder(*path);
    if (!id) return id.error();
    scan_id = *id;
  }
  return {200, "{\"url\":" + json_string(entry_url(scan_id)) + "}"};
}

std::string Service::entry_url(const std::optional<std::string>& scan_id) const {
  std::string url =
      "http://127.0.0.1:" + std::to_string(settings_.port) + "/?secret=" + settings_.secret;
  if (scan_id) url += "&scan=" + *scan_id;
  return url;
}

}  // namespace server
