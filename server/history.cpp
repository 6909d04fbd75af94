#include "server/history.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

#include "fsaccess/native_path.hpp"
#include "server/json.hpp"
#include "server/request_rules.hpp"

namespace server {

namespace {

constexpr std::string_view extension = ".jsonl.gz";
constexpr std::string_view partial_prefix = ".partial-";
// The most of a file's start that is read for its header.
constexpr std::size_t header_read_limit = 64 * 1024;

std::string error_text(std::string_view what, const std::filesystem::path& path, int error) {
  std::string text = std::string(what) + " " + fsaccess::path_text(path.native());
  if (error != 0) text += ": " + std::generic_category().message(error);
  return text;
}

std::optional<std::uint64_t> number_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const auto* end = text->data() + text->size();
  const auto [at, error] = std::from_chars(text->data(), end, value);
  if (text->empty() || error != std::errc{} || at != end) return std::nullopt;
  return value;
}

HistoryEntry read_entry(const std::filesystem::path& file) {
  HistoryEntry entry;
  const std::string name = fsaccess::path_text(file.filename().native());
  entry.id = name.substr(0, name.size() - extension.size());
  entry.file = file;
  std::ifstream in(file, std::ios::binary);
  std::string head(header_read_limit, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad() || (!in && in.gcount() == 0)) {
    entry.unreadable = "the file cannot be read";
    return entry;
  }
  head.resize(static_cast<std::size_t>(in.gcount()));
  auto comment = gzip_comment(head);
  if (!comment) {
    entry.unreadable = comment.error();
    return entry;
  }
  auto facts = facts_from_json(*comment);
  if (!facts) {
    entry.unreadable = "its description cannot be read: " + facts.error();
    return entry;
  }
  entry.facts = std::move(*facts);
  return entry;
}

// Writes the gzip form of `records` to `target`, with the comment.
std::expected<void, std::string> compress(const std::filesystem::path& records,
                                          const std::filesystem::path& target,
                                          const std::string& comment) {
  std::ifstream in(records, std::ios::binary);
  if (!in) return std::unexpected(error_text("cannot read", records, errno));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(error_text("cannot create", target, errno));

  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected("the compressor cannot start");
  gz_header header{};
  std::string comment_bytes = comment;  // zlib wants a NUL-terminated, writable text
  header.comment = reinterpret_cast<Bytef*>(comment_bytes.data());
  header.os = 255;
  deflateSetHeader(&stream, &header);

  constexpr std::size_t chunk = 256 * 1024;
  std::vector<char> input(chunk), output(chunk);
  std::expected<void, std::string> result;
  int flush = Z_NO_FLUSH;
  while (result && flush != Z_FINISH) {
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    if (in.bad()) {
      result = std::unexpected(error_text("cannot read", records, errno));
      break;
    }
    flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(in.gcount());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      deflate(&stream, flush);
      out.write(output.data(), static_cast<std::streamsize>(output.size() - stream.avail_out));
      if (!out) {
        result = std::unexpected(error_text("cannot write", target, errno));
        break;
      }
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  if (result) {
    out.close();
    if (!out) result = std::unexpected(error_text("cannot write", target, errno));
  }
  return result;
}

}  // namespace

std::string facts_json(const ScanFacts& facts) {
  return "{\"root\":" + json_string(facts.root) + ",\"started\":" + json_string(facts.started) +
         ",\"ended\":" + json_string(facts.ended) + ",\"total\":" + std::to_string(facts.total) +
         ",\"files\":" + std::to_string(facts.files) + "}";
}

std::expected<ScanFacts, std::string> facts_from_json(std::string_view text) {
  auto object = parse_flat_object(text);
  if (!object) return std::unexpected(object.error());
  auto text_of = [&](std::string_view key) -> std::optional<std::string> {
    const auto found = object->find(key);
    return found == object->end() ? std::nullopt : found->second;
  };
  const auto root = text_of("root");
  const auto started = text_of("started");
  const auto ended = text_of("ended");
  const auto total = number_of(text_of("total"));
  const auto files = number_of(text_of("files"));
  if (!root || !started || !ended || !total || !files)
    return std::unexpected("root, started, ended, total or files is missing");
  return ScanFacts{*root, *started, *ended, *total, *files};
}

std::expected<std::string, std::string> gzip_comment(std::string_view bytes) {
  constexpr unsigned char extra = 4, name = 8, comment = 16;
  if (bytes.size() < 10 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
      static_cast<unsigned char>(bytes[1]) != 0x8b || bytes[2] != 8)
    return std::unexpected("it is not a gzip file");
  const auto flags = static_cast<unsigned char>(bytes[3]);
  std::size_t at = 10;
  if (flags & extra) {
    if (bytes.size() < at + 2) return std::unexpected("its gzip header is cut short");
    at += 2 +
          (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  auto skip_text = [&]() -> std::optional<std::string_view> {
    if (at >= bytes.size()) return std::nullopt;
    const auto end = bytes.find('\0', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view text = bytes.substr(at, end - at);
    at = end + 1;
    return text;
  };
  if ((flags & name) && !skip_text()) return std::unexpected("its gzip header is cut short");
  if (!(flags & comment)) return std::unexpected("it holds no description of its scan");
  const auto text = skip_text();
  if (!text) return std::unexpected("its gzip header is cut short");
  return std::string(*text);
}

History::History(std::filesystem::path folder, unsigned keep)
    : folder_(std::move(folder)), keep_(keep) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
    const std::string name = fsaccess::path_text(item.path().filename().native());
    if (name.starts_with(partial_prefix)) std::filesystem::remove(item.path(), error);
  }
}

std::vector<HistoryEntry> History::entries() const {
  std::vector<HistoryEntry> found;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
    const std::string name = fsaccess::path_text(item.path().filename().native());
    if (name.starts_with('.') || !name.ends_with(extension) || name.size() == extension.size())
      continue;
    found.push_back(read_entry(item.path()));
  }
  // Ids begin with the compact start time, so the newest sort last.
  std::ranges::sort(found, std::greater<>{}, &HistoryEntry::id);
  return found;
}

std::optional<HistoryEntry> History::entry(std::string_view id) const {
  if (!is_plain_id(id)) return std::nullopt;
  for (auto& entry : entries())
    if (entry.id == id) return entry;
  return std::nullopt;
}

std::expected<void, std::string> History::keep(const std::filesystem::path& records,
                                               const std::string& id,
                                               const ScanFacts& facts) const {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (!error) std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
  if (error)
    return std::unexpected("cannot create the history folder " +
                           fsaccess::path_text(folder_.native()) + ": " + error.message());
  const auto partial = folder_ / (std::string(partial_prefix) + id + std::string(extension));
  const auto whole = folder_ / (id + std::string(extension));
  auto written = compress(records, partial, facts_json(facts));
  if (written) {
    std::filesystem::rename(partial, whole, error);
    if (error) written = std::unexpected("cannot rename the kept scan: " + error.message());
  }
  if (!written) {
    std::filesystem::remove(partial, error);
    return written;
  }

  std::size_t same_root = 0;
  for (const auto& entry : entries()) {
    if (!entry.facts || entry.facts->root != facts.root) continue;
    if (++same_root > keep_) std::filesystem::remove(entry.file, error);
  }
  return {};
}

}  // namespace server
