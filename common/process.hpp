#pragma once
// Process entry and exit: arguments, the main-thread frame, and ending the process.
#include <string>
#include <vector>

#include "common/native_string.hpp"

namespace common {

inline constexpr int exit_success = 0;
inline constexpr int exit_usage = 1;

struct Argument {
  std::string text;     // UTF-8, as printed in messages
  NativeString native;  // as the platform names it, for use as a path
};

// The process arguments, argument 0 first. On Windows they are split from
// GetCommandLineW (an empty command line gives the program's file path as
// argument 0); on POSIX argv is taken as it is. An argument that is not valid
// Unicode (an unpaired surrogate; on POSIX invalid UTF-8) is a fatal failure,
// raised before any argument is returned.
std::vector<Argument> process_arguments(int argc, char** argv);

// Runs the program body on the main thread. A Fatal escaping the body is
// reported naming thread "main" and ends the process with status 101; a normal
// return flushes standard output (a failure there is fatal too) and ends the
// process with the returned status.
[[noreturn]] void run_main(int (*body)(int argc, char** argv), int argc, char** argv);

// Ends the process at once with the status, running no destructors and
// waiting for no thread.
[[noreturn]] void end_process(int status) noexcept;

}  // namespace common
