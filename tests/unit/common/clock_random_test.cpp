#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/clock.hpp"
#include "common/random.hpp"

namespace common {
namespace {

TEST(MonotonicClock, CountsNanoseconds) {
  const std::uint64_t before = MonotonicClock::now_ns();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::uint64_t after = MonotonicClock::now_ns();
  // Only a lower bound: a loaded machine may sleep much longer.
  EXPECT_GE(after - before, 40'000'000u);
  EXPECT_GE(MonotonicClock::now_ns(), after);
}

TEST(RandomSeed, DiffersBetweenCalls) {
  const auto first = random_seed();
  const auto second = random_seed();
  EXPECT_NE(first, second);
  EXPECT_NE(first, decltype(first){});
}

}  // namespace
}  // namespace common
