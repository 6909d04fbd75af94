#include "common/process.hpp"

#include <windows.h>

#include <string>

#include "common/command_line.hpp"
#include "common/fatal.hpp"
#include "common/utf.hpp"

namespace common {

namespace {

// The full path of the program file, for a process started with an empty
// command line.
std::u16string program_file_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) fail_os("cannot find the program file's path", last_os_error());
    // A truncated path fills the whole buffer; anything shorter is complete.
    if (length < path.size()) return std::u16string(path.begin(), path.begin() + length);
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::vector<Argument> process_arguments(int, char**) {
  const std::wstring_view command_line(GetCommandLineW());
  std::vector<std::u16string> split =
      split_command_line(std::u16string(command_line.begin(), command_line.end()));
  if (split.empty()) split.push_back(program_file_path());

  std::vector<Argument> arguments;
  arguments.reserve(split.size());
  for (const std::u16string& units : split) {
    std::optional<std::string> text = utf16_to_utf8(units);
    if (!text) fail("argument is not valid Unicode: " + utf16_to_utf8_lossy(units));
    arguments.push_back(Argument{std::move(*text), NativeString(units.begin(), units.end())});
  }
  return arguments;
}

void end_process(int status) noexcept { ExitProcess(static_cast<UINT>(status)); }

}  // namespace common
