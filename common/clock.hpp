#pragma once
// The platform's monotonic high-resolution clock.
#include <cstdint>

namespace common {

struct MonotonicClock {
  // Nanoseconds since an arbitrary fixed point (QueryPerformanceCounter on
  // Windows, CLOCK_MONOTONIC on POSIX).
  static std::uint64_t now_ns();
};

}  // namespace common
