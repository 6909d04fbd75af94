// dramsey: prints the total size of the tree of every immediate subfolder.
#include <cstdint>
#include <string>

#include "common/fatal.hpp"
#include "common/process.hpp"
#include "common/streams.hpp"
#include "fsaccess/file_system.hpp"
#include "sizes/folder_report.hpp"
#include "sizes/subfolder_totals.hpp"

namespace {

void report(const fsaccess::NativePath& folder) {
  // Every result is held until the last walk ends: a run that stops before
  // then prints nothing.
  sizes::SubfolderTotals totals;
  const auto collected =
      sizes::collect_subfolder_totals(fsaccess::PlatformFileSystem{}, folder, totals);
  if (!collected) {
    common::fail_os(collected.error().stage == sizes::FolderListingStage::open
                        ? "failed listing the folder"
                        : "failed reading the folder listing",
                    collected.error().error);
  }

  auto& out = common::standard_output();
  std::string line;
  totals.consume([&](std::string key, std::uint64_t total) {
    // Exact interface text, kept as it is: callers match the line byte for
    // byte, the tag "PENQUOR:" of the other program included.
    line.assign("PENQUOR:").append(key).append(":").append(std::to_string(total)).append("\n");
    out.write(line);
  });
}

int run(int argc, char** argv) {
  // Exact interface text, kept as it is: callers match it byte for byte, with
  // the program's name fixed, not taken from the command line.
  return sizes::run_folder_report(argc, argv, "Usage: dramsey <folder_path>\n", report);
}

}  // namespace

int main(int argc, char** argv) { common::run_main(run, argc, argv); }
