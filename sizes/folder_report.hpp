#pragma once
// The frame that the two size-report programs share: the command line of one
// folder path, its existence check and their two messages.
#include <string_view>

#include "fsaccess/native_path.hpp"

namespace sizes {

// The report proper: writes its lines for the folder, which exists.
using FolderReport = void (*)(const fsaccess::NativePath& folder);

// With exactly one argument naming something that exists (a metadata query
// following links succeeds: a regular file passes too), runs the report and
// returns status 0. Otherwise writes usage_line, or the missing-path message,
// on standard error and returns status 1. The folder path is used as typed.
[[nodiscard]] int run_folder_report(int argc, char** argv, std::string_view usage_line,
                                    FolderReport report);

}  // namespace sizes
