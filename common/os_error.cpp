#include "common/os_error.hpp"

#include <string>

namespace common {

std::string os_error_text(OsError error) {
  if (error.domain == host_error_domain) return detail::host_os_error_text(error.code);
  const char* const domain = error.domain == ErrorDomain::windows ? "Windows" : "POSIX";
  const std::string code = std::to_string(error.code);
  return std::string(domain) + " error " + code + " (os error " + code + ")";
}

}  // namespace common
