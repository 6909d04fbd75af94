#include "sizes/subfolder_totals.hpp"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace {

sizes::SipKey counting_key() {
  sizes::SipKey key;
  std::iota(key.begin(), key.end(), std::uint8_t{0});
  return key;
}

TEST(SipHash, MatchesTheReferenceVectors) {
  // From the SipHash paper: key 00..0f, messages 00, 00 01, ... of lengths 0..15.
  const std::uint64_t expected[] = {0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull,
                                    0x0d6c8009d9a94f5aull, 0x85676696d7fb7e2dull};
  std::string message;
  for (int length = 0; length < 4; ++length) {
    EXPECT_EQ(sizes::siphash24(counting_key(), message), expected[length]) << length;
    message.push_back(static_cast<char>(length));
  }
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back(static_cast<char>(i));
  EXPECT_EQ(sizes::siphash24(counting_key(), fifteen), 0xa129ca6149be45e5ull);
}

TEST(SubfolderTotals, SameKeyTakesTheLaterTotalAndConsumeYieldsEachOnce) {
  sizes::SubfolderTotals totals(counting_key());
  totals.insert("D:\\data\\a", 1);
  totals.insert("D:\\data\\b", 2);
  totals.insert("D:\\data\\a", 3);
  std::map<std::string, std::uint64_t> seen;
  totals.consume([&](std::string key, std::uint64_t total) {
    EXPECT_TRUE(seen.emplace(std::move(key), total).second);
  });
  EXPECT_EQ(seen, (std::map<std::string, std::uint64_t>{{"D:\\data\\a", 3}, {"D:\\data\\b", 2}}));
  EXPECT_EQ(totals.size(), 0u);
}

}  // namespace
