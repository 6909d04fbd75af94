#pragma once
// The form in which a path is handed to a platform call. The paths that the
// programs hold and print never change; only this copy does.
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess {

// A NUL-terminated copy of the path for a platform call (use c_str()), or the
// invalid-input failure (ERROR_INVALID_PARAMETER on Windows, EINVAL on POSIX)
// when the path holds a NUL unit. Windows: relative paths and paths too long for
// the classic limit are made absolute with GetFullPathNameW and given the
// extended-length prefix (see windows_path_rules.hpp); a failure of that call is
// the result. POSIX: the path as it is.
[[nodiscard]] std::expected<NativePath, common::OsError> platform_path_form(NativePathView path);

}  // namespace fsaccess
