// spacemap [options] [FOLDER]: serves the disk-usage picture to the user's own
// browser from 127.0.0.1, running vorlith for each scan.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/child_process.hpp"
#include "common/desktop.hpp"
#include "common/process.hpp"
#include "common/streams.hpp"
#include "fsaccess/native_path.hpp"
#include "server/http_server.hpp"
#include "server/options.hpp"
#include "server/server_file.hpp"

namespace {

void print(const std::string& text) {
  auto& out = common::standard_output();
  out.write(text);
  out.flush();
}

int fail(const std::string& message) {
  common::standard_error().write("Error: " + message + "\n");
  return common::exit_usage;
}

// Hands the folder to a spacemap that already runs for this user, when the
// data folder names one that answers. True when it took it over (or refused
// it with a reason, in `status`).
bool hand_over(const server::Options& options, const std::filesystem::path& data_folder,
               int& status) {
  std::ifstream in(data_folder / "server.json", std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto running = server::parse_server_file(text);
  if (!running || running->process_id == common::own_process_id() ||
      !common::process_is_running(running->process_id))
    return false;
  std::optional<std::string> folder;
  if (options.folder) folder = fsaccess::path_text(*options.folder);
  const auto answer = server::request_hand_over(running->port, running->secret, folder);
  if (!answer.reached) return false;
  if (!answer.url) {
    status = fail(answer.url.error());
    return true;
  }
  status = common::exit_success;
  if (options.open_browser) {
    if (common::open_in_browser(*answer.url)) return true;
  }
  print(*answer.url + "\n");
  return true;
}

int spacemap(int argc, char** argv) {
  common::attach_parent_console();
  const auto arguments = common::process_arguments(argc, argv);
  const std::span<const common::Argument> after_program =
      arguments.empty() ? std::span<const common::Argument>{}
                        : std::span<const common::Argument>(arguments).subspan(1);
  auto options = server::parse_options(after_program);
  if (!options) {
    common::standard_error().write("Error: " + options.error() + "\n" +
                                   std::string(server::usage_line));
    return common::exit_usage;
  }
  if (options->help) {
    print(server::help_text());
    return common::exit_success;
  }
  if (options->version) {
    print("spacemap " TOOLKIT_VERSION "\n");
    return common::exit_success;
  }

  // A folder is passed on as an absolute path: a running spacemap has a
  // working folder of its own.
  std::error_code error;
  if (options->folder) {
    const auto absolute = std::filesystem::absolute(*options->folder, error);
    if (!error) options->folder = absolute.native();
  }

  std::filesystem::path data_folder;
  if (options->data_folder) {
    data_folder = *options->data_folder;
    std::filesystem::create_directories(data_folder, error);
    if (error)
      return fail("cannot create the data folder " + fsaccess::path_text(data_folder.native()) +
                  ": " + error.message());
  } else {
    auto folder = common::user_data_folder();
    if (!folder) return fail("no data folder: " + common::os_error_text(folder.error()));
    data_folder = *folder;
  }

  int status = 0;
  if (hand_over(*options, data_folder, status)) return status;

  auto own_path = common::own_program_path();
  if (!own_path)
    return fail("cannot find the program's own file: " + common::os_error_text(own_path.error()));
  // vorlith is installed beside spacemap, with the same extension (.exe).
  const std::filesystem::path own(*own_path);
  std::filesystem::path vorlith = own.parent_path() / "vorlith";
  vorlith += own.extension();

  return server::run_server({*options, data_folder, vorlith, TOOLKIT_VERSION});
}

}  // namespace

int main(int argc, char** argv) { common::run_main(spacemap, argc, argv); }
