// spacemap [options] [FOLDER]: serves the disk-usage picture to the user's own
// browser from 127.0.0.1, running vorlith for each scan.
#include <string>
#include <vector>

#include "common/process.hpp"
#include "common/streams.hpp"
#include "server/options.hpp"

namespace {

int spacemap(int argc, char** argv) {
  const auto arguments = common::process_arguments(argc, argv);
  const std::span<const common::Argument> after_program =
      arguments.empty() ? std::span<const common::Argument>{}
                        : std::span<const common::Argument>(arguments).subspan(1);
  const auto options = server::parse_options(after_program);
  if (!options) {
    common::standard_error().write("Error: " + options.error() + "\n" +
                                   std::string(server::usage_line));
    return common::exit_usage;
  }
  if (options->help) {
    common::standard_output().write(server::help_text());
    return common::exit_success;
  }
  if (options->version) {
    common::standard_output().write("spacemap " TOOLKIT_VERSION "\n");
    return common::exit_success;
  }
  return common::exit_success;
}

}  // namespace

int main(int argc, char** argv) { common::run_main(spacemap, argc, argv); }
