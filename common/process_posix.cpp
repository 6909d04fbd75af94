#include "common/process.hpp"

#include <unistd.h>

#include <string_view>

#include "common/fatal.hpp"
#include "common/utf.hpp"

namespace common {

std::vector<Argument> process_arguments(int argc, char** argv) {
  std::vector<Argument> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const std::string_view bytes(argv[i]);
    if (!is_valid_utf8(bytes)) {
      fail("argument is not valid Unicode: " + utf8_lossy(bytes));
    }
    arguments.push_back(Argument{std::string(bytes), NativeString(bytes)});
  }
  return arguments;
}

void end_process(int status) noexcept { _exit(status); }

}  // namespace common
