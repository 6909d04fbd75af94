#include <windows.h>

#include "common/child_process.hpp"

namespace common {

std::expected<NativeString, OsError> own_program_path() {
  NativeString path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(last_os_error());
    // A path cut short fills the whole buffer; anything shorter is complete.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace common
