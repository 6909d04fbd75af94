#pragma once
// A platform error code, with the platform whose table it is read in: a Win32
// error code or an errno value.
#include <cstdint>
#include <string>

namespace common {

// Whose codes an error holds. The same number means different things in the
// two tables: 2 is ERROR_FILE_NOT_FOUND and ENOENT alike, but 5 is
// ERROR_ACCESS_DENIED against EIO, and 24 ERROR_BAD_LENGTH against EMFILE.
enum class ErrorDomain : std::uint8_t { windows, posix };

// The domain of the codes that this build's platform calls report.
#if defined(_WIN32)
inline constexpr ErrorDomain host_error_domain = ErrorDomain::windows;
#else
inline constexpr ErrorDomain host_error_domain = ErrorDomain::posix;
#endif

// OsError{ENOENT} on POSIX and OsError{ERROR_FILE_NOT_FOUND} on Windows are the
// host's codes; a code of the other platform says so (code rules that model
// Windows and run on every host, say). Two errors are equal only when both the
// code and the domain are: a code compared across domains means nothing.
struct OsError {
  std::uint32_t code = 0;
  ErrorDomain domain = host_error_domain;
  friend bool operator==(OsError, OsError) = default;
};

// The error code the last failed platform call left on this thread
// (GetLastError on Windows, errno on POSIX). Read it right after the call.
[[nodiscard]] OsError last_os_error();

// For an error of the host's domain, the platform's description of the code,
// trailing white space removed, then " (os error N)". On Windows the
// description comes from FormatMessageW's system table; when it has none the
// text is "OS Error N (FormatMessageW() returned error M)". This build has no
// table for the other domain's codes, so such an error is named by its domain:
// "Windows error N (os error N)" or "POSIX error N (os error N)".
[[nodiscard]] std::string os_error_text(OsError error);

namespace detail {
// The text of a code of the host's domain, as os_error_text gives it; each
// platform's os_error file defines it.
[[nodiscard]] std::string host_os_error_text(std::uint32_t code);
}  // namespace detail

}  // namespace common
