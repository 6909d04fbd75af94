// penquor: prints the total size of the regular files in a folder's tree.
#include <string>

#include "common/process.hpp"
#include "common/streams.hpp"
#include "sizes/folder_report.hpp"
#include "sizes/tree_total.hpp"

namespace {

void report(const fsaccess::NativePath& folder) {
  const auto total = sizes::tree_total(folder);
  auto& out = common::standard_output();
  // Exact interface text, kept as it is: callers match it byte for byte.
  out.write("TOTAL_SIZE: " + std::to_string(total) + "\n");
  out.flush();
}

int run(int argc, char** argv) {
  // Exact interface text, kept as it is: callers match it byte for byte,
  // "child" in place of the program's name included.
  return sizes::run_folder_report(argc, argv, "Usage: child <folder_path>\n", report);
}

}  // namespace

int main(int argc, char** argv) { common::run_main(run, argc, argv); }
