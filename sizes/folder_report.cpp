#include "sizes/folder_report.hpp"

#include "common/process.hpp"
#include "common/streams.hpp"
#include "fsaccess/metadata.hpp"

namespace sizes {

int run_folder_report(int argc, char** argv, std::string_view usage_line, FolderReport report) {
  const auto arguments = common::process_arguments(argc, argv);
  if (arguments.size() != 2) {
    common::standard_error().write(usage_line);
    return common::exit_usage;
  }
  const auto& folder = arguments[1].native;
  // Only whether the query succeeds matters, whatever the error.
  if (!fsaccess::query_path_metadata(folder, fsaccess::Links::follow)) {
    // Exact interface text, kept as it is: callers match it byte for byte.
    common::standard_error().write("Error: The specified path does not exist.\n");
    return common::exit_usage;
  }
  report(folder);
  return common::exit_success;
}

}  // namespace sizes
