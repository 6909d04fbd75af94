#pragma once
// Whether a path that a page names lies at or below the root of a scan: judged
// on the path's components as text, never by asking the file system.
#include "common/native_string.hpp"

namespace server {

// The platform's separators: '/' on POSIX; '\\' and '/' on Windows.
[[nodiscard]] bool is_path_separator(common::NativeChar c);

// The platform's comparison of two names: the exact units on POSIX; on
// Windows without regard to case, as the file system compares them
// (CompareStringOrdinal ignoring case).
[[nodiscard]] bool names_equal(common::NativeStringView a, common::NativeStringView b);

// True when `path` is `root` or below it: both are anchored alike (the same
// number of leading separators, up to two), the root's components begin the
// path's, compared by names_equal, and no component of the path is made of
// dots alone ("." and ".." and their kin) or holds a NUL. Empty components
// (doubled separators, a trailing one) are ignored.
[[nodiscard]] bool path_is_within(common::NativeStringView path, common::NativeStringView root);

// The folder that a FOLDER argument names. On Windows, Explorer hands the
// background of a drive's root window over as "C:\", which the command-line
// rules read as C: and a literal double quote; a double quote is never part
// of a Windows name, so a drive letter, a colon and a double quote name that
// drive's root. Any other argument, and every argument on POSIX, names what
// it says.
[[nodiscard]] common::NativeString folder_argument(common::NativeString argument);

}  // namespace server
