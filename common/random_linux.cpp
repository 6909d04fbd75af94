#include "common/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "common/fatal.hpp"

namespace common {

std::array<std::uint8_t, 16> random_seed() {
  std::array<std::uint8_t, 16> seed{};
  std::size_t filled = 0;
  while (filled < seed.size()) {
    const ssize_t got = getrandom(seed.data() + filled, seed.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail_os("failed to generate random data", last_os_error());
    }
    filled += static_cast<std::size_t>(got);
  }
  return seed;
}

}  // namespace common
