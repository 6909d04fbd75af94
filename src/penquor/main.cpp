// penquor: prints the total size of the regular files in a folder's tree.
#include <string>

#include "common/process.hpp"
#include "common/streams.hpp"
#include "fsaccess/metadata.hpp"
#include "sizes/tree_total.hpp"

namespace {

int run(int argc, char** argv) {
  const auto arguments = common::process_arguments(argc, argv);
  if (arguments.size() != 2) {
    // Exact interface text, kept as it is: callers match it byte for byte,
    // "child" in place of the program's name included.
    common::standard_error().write("Usage: child <folder_path>\n");
    return common::exit_usage;
  }
  const auto& path = arguments[1].native;
  // Only whether the query succeeds matters: a regular file passes too.
  if (!fsaccess::query_path_metadata(path, fsaccess::Links::follow)) {
    // Exact interface text, kept as it is: callers match it byte for byte.
    common::standard_error().write("Error: The specified path does not exist.\n");
    return common::exit_usage;
  }
  const auto total = sizes::tree_total(path);
  auto& out = common::standard_output();
  // Exact interface text, kept as it is: callers match it byte for byte.
  out.write("TOTAL_SIZE: " + std::to_string(total) + "\n");
  out.flush();
  return common::exit_success;
}

}  // namespace

int main(int argc, char** argv) { common::run_main(run, argc, argv); }
