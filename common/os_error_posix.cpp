#include "common/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace common {

namespace {

// strerror_r comes in two shapes: the XSI one returns a status and fills the
// buffer, the GNU one returns the text (possibly a static string, not the buffer).
[[maybe_unused]] const char* strerror_text(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_text(const char* text, const char*) { return text; }

}  // namespace

OsError last_os_error() { return OsError{static_cast<std::uint32_t>(errno)}; }

std::string detail::host_os_error_text(std::uint32_t error_code) {
  const int code = static_cast<int>(error_code);
  char buffer[256] = {};
  const char* text = strerror_text(strerror_r(code, buffer, sizeof buffer), buffer);
  std::string result;
  if (text != nullptr) {
    result = text;
  } else {
    result = "Unknown error " + std::to_string(code);
  }
  while (!result.empty() && (result.back() == ' ' || result.back() == '\n' ||
                             result.back() == '\r' || result.back() == '\t')) {
    result.pop_back();
  }
  // Exact interface text, kept as it is: callers match it byte for byte.
  result += " (os error " + std::to_string(code) + ")";
  return result;
}

}  // namespace common
