#include "common/clock.hpp"

#include <time.h>

namespace common {

std::uint64_t MonotonicClock::now_ns() {
  timespec now{};
  // CLOCK_MONOTONIC cannot fail with a valid pointer.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace common
