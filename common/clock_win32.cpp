#include "common/clock.hpp"

#include <windows.h>

namespace common {

namespace {

std::uint64_t counter_frequency() {
  LARGE_INTEGER frequency;
  // Fixed at boot and never fails on Windows XP or later.
  QueryPerformanceFrequency(&frequency);
  return static_cast<std::uint64_t>(frequency.QuadPart);
}

}  // namespace

std::uint64_t MonotonicClock::now_ns() {
  static const std::uint64_t frequency = counter_frequency();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
  // ticks * 1e9 would overflow after a few weeks of uptime at a 10 MHz counter;
  // whole seconds and the remainder are scaled apart.
  constexpr std::uint64_t ns_per_second = 1'000'000'000;
  return ticks / frequency * ns_per_second + ticks % frequency * ns_per_second / frequency;
}

}  // namespace common
