#include "common/desktop_rules.hpp"

#include "common/command_line_quote.hpp"

namespace common {

namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

constexpr std::string_view data_folder_name = "disk-usage-toolkit";

}  // namespace

std::string file_uri(std::string_view absolute_path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : absolute_path) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte) || byte == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += hex[byte >> 4];
      uri += hex[byte & 0x0F];
    }
  }
  return uri;
}

std::string containing_folder(std::string_view absolute_path) {
  std::string_view path = absolute_path;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  path = path.substr(0, slash);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::vector<std::string> show_items_arguments(std::string_view uri) {
  return {"call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + std::string(uri) + "']",
          ""};
}

std::u16string explorer_select_command_line(std::u16string_view explorer,
                                            std::u16string_view path) {
  const bool drive_root = path.size() == 3 && path[1] == u':' && path[2] == u'\\';
  if (!drive_root) {
    while (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  }
  std::u16string line = quote_command_line({std::u16string(explorer)});
  line += u" /select,";
  if (path.find_first_of(u" \t") == std::u16string_view::npos) {
    line += path;
  } else {
    line += u'"';
    line += path;
    line += u'"';
  }
  return line;
}

std::string data_folder_path(std::optional<std::string_view> xdg_data_home, std::string_view home) {
  std::string folder;
  if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
    folder = *xdg_data_home;
  } else {
    folder = home;
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += ".local/share";
  }
  if (folder.back() != '/') folder += '/';
  folder += data_folder_name;
  return folder;
}

std::vector<std::string> path_candidates(std::string_view path_variable, std::string_view name) {
  std::vector<std::string> candidates;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path_variable.find(':', start);
    const std::string_view entry = path_variable.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate(entry);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      candidates.push_back(std::move(candidate));
    }
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return candidates;
}

}  // namespace common
