#pragma once
// SipHash-2-4: a keyed hash, so that the layout of a table keyed by outside
// text cannot be predicted without the key.
#include <array>
#include <cstdint>
#include <string_view>

namespace sizes {

using SipKey = std::array<std::uint8_t, 16>;

std::uint64_t siphash24(const SipKey& key, std::string_view data);

}  // namespace sizes
