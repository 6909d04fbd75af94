// A child for the tests of common/child_process.hpp. Its first argument names
// what it does:
//   arguments A...  writes each later argument, as UTF-8, followed by a NUL
//   streams N       writes N numbered lines to standard output and N to
//                   standard error, in turn, in blocks of 100
//   exit N          ends with status N
//   sleep           sleeps for a minute
//   parent          starts a `sleep` child of its own, writes that child's
//                   process id and a line feed, and sleeps for a minute
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/child_process.hpp"
#include "common/process.hpp"
#include "common/streams.hpp"

namespace {

int body(int argc, char** argv) {
  const std::vector<common::Argument> arguments = common::process_arguments(argc, argv);
  if (arguments.size() < 2) return 2;
  const std::string& mode = arguments[1].text;
  common::Stream& out = common::standard_output();
  if (mode == "arguments") {
    for (std::size_t i = 2; i < arguments.size(); ++i) {
      out.write(arguments[i].text);
      out.write(std::string_view("\0", 1));
    }
    return 0;
  }
  if (mode == "streams" && arguments.size() == 3) {
    // In blocks of 100 lines, one write each.
    const int lines = std::atoi(arguments[2].text.c_str());
    for (int block = 0; block < lines; block += 100) {
      std::string output;
      std::string errors;
      for (int i = block; i < lines && i < block + 100; ++i) {
        output += "out " + std::to_string(i) + "\n";
        errors += "err " + std::to_string(i) + "\n";
      }
      out.write(output);
      common::standard_error().write(errors);
    }
    return 0;
  }
  if (mode == "exit" && arguments.size() == 3) return std::atoi(arguments[2].text.c_str());
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  if (mode == "parent") {
    const std::expected<common::NativeString, common::OsError> self = common::own_program_path();
    if (!self) return 3;
    std::expected<common::ChildProcess, common::OsError> child =
        common::ChildProcess::start(*self, {common::NativeString{'s', 'l', 'e', 'e', 'p'}});
    if (!child) return 4;
    out.write(std::to_string(child->id()) + "\n");
    out.flush();
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) { common::run_main(body, argc, argv); }
