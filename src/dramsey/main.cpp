// dramsey: prints the total size of the tree of every immediate subfolder.
#include <string>

#include "common/fatal.hpp"
#include "common/process.hpp"
#include "common/streams.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"
#include "sizes/subfolder_totals.hpp"
#include "sizes/tree_total.hpp"

namespace {

int run(int argc, char** argv) {
  const auto arguments = common::process_arguments(argc, argv);
  if (arguments.size() != 2) {
    // Exact interface text, kept as it is: callers match it byte for byte,
    // with the program's name fixed, not taken from the command line.
    common::standard_error().write("Usage: dramsey <folder_path>\n");
    return common::exit_usage;
  }
  const auto& folder = arguments[1].native;
  if (!fsaccess::query_path_metadata(folder, fsaccess::Links::follow)) {
    // Exact interface text, kept as it is: callers match it byte for byte.
    common::standard_error().write("Error: The specified path does not exist.\n");
    return common::exit_usage;
  }

  sizes::SubfolderTotals totals;
  {
    auto listing = fsaccess::Listing::open(folder);
    if (!listing) common::fail_os("failed listing the folder", listing.error());
    fsaccess::ListingRecord record;
    fsaccess::NativePath subfolder;
    while (true) {
      const auto step = listing->next(record);
      if (step.kind == fsaccess::ListingStepKind::end) break;
      if (step.kind == fsaccess::ListingStepKind::read_failure)
        common::fail_os("failed reading the folder listing", step.error);
      fsaccess::entry_path_into(subfolder, folder, record.name);
      // The listing's own record plays no part: a link to a directory is a
      // subfolder, a dangling link is not.
      if (!fsaccess::is_directory(subfolder)) continue;
      const auto total = sizes::tree_total(subfolder);
      totals.insert(fsaccess::path_text(subfolder), total);
    }
  }

  auto& out = common::standard_output();
  std::string line;
  totals.consume([&](std::string key, std::uint64_t total) {
    // Exact interface text, kept as it is: callers match the line byte for
    // byte, the tag "PENQUOR:" of the other program included.
    line.assign("PENQUOR:").append(key).append(":").append(std::to_string(total)).append("\n");
    out.write(line);
  });
  return common::exit_success;
}

}  // namespace

int main(int argc, char** argv) { common::run_main(run, argc, argv); }
