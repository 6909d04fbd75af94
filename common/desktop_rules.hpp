#pragma once
// The pure rules behind the desktop calls (common/desktop.hpp): how a path
// becomes an address or a command line, where the data folder goes, where a
// program named without a folder is looked for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A file: address for an absolute POSIX path: every byte but the unreserved
// ones (letters, digits, - . _ ~) and the slash is percent-encoded, so the
// address holds no quote, blank or backslash.
[[nodiscard]] std::string file_uri(std::string_view absolute_path);

// The folder that holds an absolute POSIX path ("/a/b" -> "/a"); the root
// itself for the root and for what is directly under it. Trailing slashes are
// no part of the name.
[[nodiscard]] std::string containing_folder(std::string_view absolute_path);

// The arguments of gdbus that ask the desktop's file manager to show the item
// at this address.
[[nodiscard]] std::vector<std::string> show_items_arguments(std::string_view uri);

// Explorer reads its own command line: `/select,` and then the path, in quotes
// when it holds a blank or tab. Trailing backslashes are dropped (but for a
// drive's root, "C:\"), so a closing quote never follows a backslash.
[[nodiscard]] std::u16string explorer_select_command_line(std::u16string_view explorer,
                                                          std::u16string_view path);

// Where the data folder goes on Linux: under XDG_DATA_HOME when that is set to
// an absolute path, else under the home folder's .local/share.
[[nodiscard]] std::string data_folder_path(std::optional<std::string_view> xdg_data_home,
                                           std::string_view home);

// The files a program named without a folder may be, in PATH's order. Empty
// and relative entries are skipped: they name the current folder, which is no
// place to take a program from.
[[nodiscard]] std::vector<std::string> path_candidates(std::string_view path_variable,
                                                       std::string_view name);

}  // namespace common
