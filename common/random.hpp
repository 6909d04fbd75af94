#pragma once
// Random bytes from the system's random source.
#include <array>
#include <cstdint>

namespace common {

// 16 bytes from ProcessPrng on Windows, getrandom on Linux; fatal on failure.
[[nodiscard]] std::array<std::uint8_t, 16> random_seed();

}  // namespace common
