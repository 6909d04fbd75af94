#include "server/options.hpp"

#include <charconv>
#include <limits>

#include "server/path_rules.hpp"

namespace server {

namespace {

template <typename Number>
std::optional<Number> parse_number(const std::string& text, Number low, Number high) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || at != end || value < low || value > high)
    return std::nullopt;
  return static_cast<Number>(value);
}

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const common::Argument> arguments) {
  Options options;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& text = arguments[i].text;
    const bool is_option = !options_ended && text.size() > 1 && text.front() == '-';
    if (!is_option) {
      if (options.folder) return std::unexpected("more than one folder given");
      options.folder = folder_argument(arguments[i].native);
      continue;
    }
    auto value = [&]() -> std::expected<const common::Argument*, std::string> {
      if (i + 1 == arguments.size()) return std::unexpected(text + " needs a value");
      return &arguments[++i];
    };
    if (text == "--") {
      options_ended = true;
    } else if (text == "--help" || text == "-h") {
      options.help = true;
    } else if (text == "--version") {
      options.version = true;
    } else if (text == "--no-browser") {
      options.open_browser = false;
    } else if (text == "--no-history") {
      options.keep_history = false;
    } else if (text == "--port") {
      auto argument = value();
      if (!argument) return std::unexpected(argument.error());
      auto port = parse_number<std::uint16_t>((*argument)->text, 1, 65535);
      if (!port) return std::unexpected("--port takes a number from 1 to 65535");
      options.port = *port;
    } else if (text == "--keep") {
      auto argument = value();
      if (!argument) return std::unexpected(argument.error());
      auto keep = parse_number<unsigned>((*argument)->text, 1, 1000);
      if (!keep) return std::unexpected("--keep takes a number from 1 to 1000");
      options.keep = *keep;
    } else if (text == "--data-folder") {
      auto argument = value();
      if (!argument) return std::unexpected(argument.error());
      if ((*argument)->text.empty()) return std::unexpected("--data-folder needs a folder");
      options.data_folder = (*argument)->native;
    } else {
      return std::unexpected("unknown option \"" + text + "\"");
    }
  }
  return options;
}

std::string help_text() {
  return std::string(usage_line) +
         "\n"
         "Shows where the space of a disk or folder went, as a picture in your browser.\n"
         "spacemap serves the page on 127.0.0.1 only, runs vorlith for each scan and\n"
         "keeps the last scans of each folder, so that a scan can be compared with the\n"
         "one before. It writes only its own files, in its data folder.\n"
         "\n"
         "  FOLDER             scan this folder at once\n"
         "  --no-browser       print the address and open no browser (for a machine\n"
         "                     reached over SSH: forward the port, e.g.\n"
         "                     ssh -L 8765:127.0.0.1:8765 host spacemap --no-browser --port 8765)\n"
         "  --port N           listen on port N (default: any free port)\n"
         "  --keep N           keep the last N scans of each folder (default 5)\n"
         "  --no-history       keep no scans and write nothing in the data folder\n"
         "  --data-folder DIR  keep the scans and the server's address in DIR in place\n"
         "                     of the user's data folder\n"
         "  --help             print this text\n"
         "  --version          print the version\n"
         "\n"
         "spacemap ends by itself 20 seconds after the last page showing it was closed\n"
         "(when it opened the browser and no page came within 2 minutes, it ends then),\n"
         "and on Ctrl+C; a scan still running is stopped. A second spacemap started\n"
         "while one runs hands its folder to the running one and ends.\n";
}

}  // namespace server
