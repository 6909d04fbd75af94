#pragma once
// The path of a listed entry: the listed directory's path joined with the name.
#include "fsaccess/native_path.hpp"

namespace fsaccess {

// Windows: a "\" goes between the two unless the directory path is empty, ends
// with "\" or "/", or is a bare drive designator ("C:"); a directory path in the
// extended-length form ("\\?\...") is rebuilt from its components with single
// "\" separators. POSIX: a "/" goes between unless the path is empty or ends
// with "/". The directory path is otherwise kept exactly as given.
NativePath entry_path(NativePathView directory, NativePathView name);

// Same, appending to out (cleared first) so a caller can reuse its buffer.
void entry_path_into(NativePath& out, NativePathView directory, NativePathView name);

}  // namespace fsaccess
