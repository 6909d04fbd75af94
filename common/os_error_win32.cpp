#include "common/os_error.hpp"

#include <windows.h>

#include <string>

#include "common/utf.hpp"

namespace common {

namespace {

// FormatMessageW never needs more for a system message; longer ones are cut.
constexpr DWORD message_buffer_units = 2048;

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

OsError last_os_error() { return OsError{static_cast<std::uint32_t>(GetLastError())}; }

std::string detail::host_os_error_text(std::uint32_t code) {
  wchar_t buffer[message_buffer_units];
  // Language 0 lets the system pick (thread, user, then system default), so a
  // description exists for every code it knows in some language.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, buffer, message_buffer_units, nullptr);
  if (length == 0) {
    const DWORD format_error = GetLastError();
    // This text and the " (os error " suffix below are exact interface texts,
    // kept as they are: callers match them byte for byte.
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(format_error) + ")";
  }
  std::string text = utf16_to_utf8_lossy(std::wstring_view(buffer, length));
  // System messages end in "\r\n".
  while (!text.empty() && is_trailing_space(text.back())) text.pop_back();
  text += " (os error " + std::to_string(code) + ")";
  return text;
}

}  // namespace common
