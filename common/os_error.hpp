#pragma once
// A platform error code: a Win32 error code on Windows, an errno value on POSIX.
#include <cstdint>
#include <string>

namespace common {

struct OsError {
  std::uint32_t code = 0;
  friend bool operator==(OsError, OsError) = default;
};

// The error code the last failed platform call left on this thread
// (GetLastError on Windows, errno on POSIX). Read it right after the call.
OsError last_os_error();

// The platform's description of the code, trailing white space removed, then
// " (os error N)". On Windows the description comes from FormatMessageW's system
// table; when it has none the text is "OS Error N (FormatMessageW() returned error M)".
std::string os_error_text(OsError error);

}  // namespace common
