#pragma once
// The command line of spacemap, parsed into its settings.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "common/native_string.hpp"
#include "common/process.hpp"

namespace server {

struct Options {
  bool help = false;
  bool version = false;
  bool open_browser = true;
  bool keep_history = true;
  std::uint16_t port = 0;  // 0: any free port
  unsigned keep = 5;       // scans kept per root
  std::optional<common::NativeString> folder;
  std::optional<common::NativeString> data_folder;
};

inline constexpr std::string_view usage_line =
    "Usage: spacemap [--no-browser] [--port N] [--keep N] [--no-history] "
    "[--data-folder DIR] [FOLDER]\n";

// The settings of the arguments after argument 0, or the message that says
// what is wrong with them.
[[nodiscard]] std::expected<Options, std::string> parse_options(
    std::span<const common::Argument> arguments);

// What --help prints.
[[nodiscard]] std::string help_text();

}  // namespace server
