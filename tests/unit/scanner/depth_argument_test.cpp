/*
 * Checks how a depth given as text becomes an unsigned 64-bit number, or an error that names what
 * is wrong with it. One table lists accepted texts with their values, the other rejected texts
 * with the kind of error. Each assertion on has_value comes first, because reading the wrong side
 * of the result is undefined.
 */
#include "scanner/depth_argument.hpp"

#include <gtest/gtest.h>

#include <string>

namespace scanner {
namespace {

TEST(ParseDepth, AcceptsPlainDigitsWithOptionalPlus) {
  struct Case {
    std::string text;
    std::uint64_t value;
  };
  // Leading zeros do not count towards the limit: the 23-digit text still equals 2^64 - 1, so
  // overflow cannot be judged by length.
  const Case cases[] = {
      {"0", 0},
      {"000", 0},
      {"007", 7},
      {"+3", 3},
      {"+0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"00018446744073709551615", 18446744073709551615ull},
      {"+18446744073709551615", 18446744073709551615ull},
  };
  for (const auto& c : cases) {
    auto parsed = parse_depth(c.text);
    ASSERT_TRUE(parsed.has_value()) << "text '" << c.text << "'";
    EXPECT_EQ(*parsed, c.value) << "text '" << c.text << "'";
  }
}

TEST(ParseDepth, RejectsEverythingElseNamingTheKind) {
  struct Case {
    std::string text;
    DepthError error;
  };
  // An invalid character outranks overflow: twenty nines are too large, but with an x behind them
  // the error is invalid_digit, so the whole text must be examined.
  const Case cases[] = {
      {"", DepthError::empty},
      {"+", DepthError::invalid_digit},
      {"-", DepthError::invalid_digit},
      {"-1", DepthError::invalid_digit},
      {"-0", DepthError::invalid_digit},
      {"++1", DepthError::invalid_digit},
      {" 1", DepthError::invalid_digit},
      {"1 ", DepthError::invalid_digit},
      {"1\t", DepthError::invalid_digit},
      {"1.5", DepthError::invalid_digit},
      {"0x10", DepthError::invalid_digit},
      {"1e3", DepthError::invalid_digit},
      {"\xef\xbc\x91", DepthError::invalid_digit},  // a full-width digit one
      {"18446744073709551616", DepthError::too_large},
      {"99999999999999999999", DepthError::too_large},
      {"+184467440737095516150", DepthError::too_large},
      {"99999999999999999999x", DepthError::invalid_digit},
  };
  for (const auto& c : cases) {
    auto parsed = parse_depth(c.text);
    ASSERT_FALSE(parsed.has_value()) << "text '" << c.text << "'";
    EXPECT_EQ(parsed.error(), c.error) << "text '" << c.text << "'";
  }
}

}  // namespace
}  // namespace scanner
