// vorlith <folder_path> <depth>: streams one JSON record per line for every
// regular file and subfolder below the folder, scanning with one worker per
// logical processor; subfolders down to <depth> are also handed to the pool.
#include <string>

#include "common/clock.hpp"
#include "common/fatal.hpp"
#include "common/process.hpp"
#include "common/streams.hpp"
#include "common/thread.hpp"
#include "fsaccess/file_system.hpp"
#include "scanner/depth_argument.hpp"
#include "scanner/scan_run.hpp"

namespace {

int vorlith(int argc, char** argv) {
  auto arguments = common::process_arguments(argc, argv);
  if (arguments.size() != 3) {
    const std::string program = arguments.empty() ? std::string() : arguments[0].text;
    // Exact interface text, kept as it is: callers match it byte for byte,
    // with argument 0 unchanged as the program's name.
    common::standard_error().write("Usage: " + program + " <folder_path> <depth>\n");
    return common::exit_usage;
  }
  auto max_depth = scanner::parse_depth(arguments[2].text);
  if (!max_depth)
    common::fail("invalid <depth> \"" + arguments[2].text +
                 "\": " + std::string(scanner::depth_error_text(max_depth.error())));

  const unsigned processors = common::logical_processor_count();
#if defined(_WIN32)
  // As many helpers as workers, at every depth: on Windows a visit waits on
  // the file system for most of its time (a listing and every attribute
  // query go through a path), and reading ahead halves a scan there.
  const unsigned helpers = processors;
#else
  // On Linux a listing and the queries relative to a held folder are cheap
  // beside a hand-over: the helpers pay where one visit is all there is
  // (depth 0), as many as processors the scan may run on (none reads on one
  // processor, where the visit fills the pool). Deeper scans, whose workers
  // visit side by side, were slower with them (bench/README.md), and read
  // for themselves.
  const unsigned helpers = *max_depth == 0 ? common::usable_processor_count() : 0;
#endif
  scanner::ScanSettings settings{std::move(arguments[1].native), *max_depth, processors, helpers};
  scanner::run_scan(fsaccess::PlatformFileSystem{}, common::MonotonicClock{}, std::move(settings),
                    common::standard_output(), common::standard_error());
  return common::exit_success;
}

}  // namespace

int main(int argc, char** argv) { common::run_main(vorlith, argc, argv); }
