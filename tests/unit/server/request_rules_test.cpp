#include "server/request_rules.hpp"

#include <gtest/gtest.h>

namespace server {
namespace {

struct HostCase {
  std::string_view host;
  bool ours;
};

class HostRule : public testing::TestWithParam<HostCase> {};

TEST_P(HostRule, AcceptsOnlyTheLoopbackNamesWithThePort) {
  EXPECT_EQ(host_is_ours(GetParam().host, 8765), GetParam().ours) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRule,
    testing::Values(HostCase{"127.0.0.1:8765", true}, HostCase{"localhost:8765", true},
                    HostCase{"LocalHost:8765", true}, HostCase{"[::1]:8765", true},
                    // DNS rebinding: a name of the attacker's that resolves to 127.0.0.1.
                    HostCase{"evil.example:8765", false}, HostCase{"127.0.0.1.nip.io:8765", false},
                    HostCase{"127.0.0.1:8766", false}, HostCase{"127.0.0.1", false},
                    HostCase{"127.0.0.1:08765", false}, HostCase{"127.0.0.1:8765 ", false},
                    HostCase{"localhost.:8765", false}, HostCase{"[::1]", false},
                    HostCase{"", false}, HostCase{":8765", false}, HostCase{"0.0.0.0:8765", false},
                    HostCase{"127.0.0.2:8765", false}));

TEST(HostRule, TakesANameWithoutPortOnlyOnPort80) {
  EXPECT_TRUE(host_is_ours("localhost", 80));
  EXPECT_TRUE(host_is_ours("[::1]", 80));
  EXPECT_FALSE(host_is_ours("localhost", 81));
}

struct OriginCase {
  std::string_view origin;
  std::string_view host;
  bool ours;
};

class OriginRule : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginRule, AcceptsOnlyThePagesOwnOrigin) {
  const auto& c = GetParam();
  EXPECT_EQ(origin_is_ours(c.origin, c.host, 8765), c.ours) << c.origin << " on " << c.host;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginRule,
    testing::Values(OriginCase{"http://127.0.0.1:8765", "127.0.0.1:8765", true},
                    OriginCase{"http://localhost:8765", "localhost:8765", true},
                    OriginCase{"http://[::1]:8765", "[::1]:8765", true},
                    // Opened at one name, the page's origin is that name.
                    OriginCase{"http://localhost:8765", "127.0.0.1:8765", false},
                    OriginCase{"https://127.0.0.1:8765", "127.0.0.1:8765", false},
                    OriginCase{"http://evil.example", "127.0.0.1:8765", false},
                    OriginCase{"http://127.0.0.1:8766", "127.0.0.1:8765", false},
                    OriginCase{"null", "127.0.0.1:8765", false},
                    OriginCase{"", "127.0.0.1:8765", false},
                    OriginCase{"http://127.0.0.1:8765/", "127.0.0.1:8765", false},
                    // An Origin that matches a Host that is not ours.
                    OriginCase{"http://evil.example:8765", "evil.example:8765", false}));

TEST(SecretRule, EqualOnlyForTheWholeSecret) {
  const std::string secret(64, 'a');
  EXPECT_TRUE(secrets_equal(secret, secret));
  EXPECT_FALSE(secrets_equal(secret.substr(0, 63), secret));
  EXPECT_FALSE(secrets_equal(secret + "a", secret));
  EXPECT_FALSE(secrets_equal("", secret));
  EXPECT_FALSE(secrets_equal(std::string(63, 'a') + "b", secret));
  EXPECT_FALSE(secrets_equal("", ""));
}

TEST(SecretRule, TheSecretIs256BitsOfHexFromBothSeeds) {
  std::array<std::uint8_t, 16> first{}, second{};
  first[0] = 0xab;
  second[15] = 0x0f;
  const std::string secret = secret_from_seeds(first, second);
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.substr(0, 2), "ab");
  EXPECT_EQ(secret.substr(62), "0f");
  EXPECT_NE(secret_from_seeds(first, second), secret_from_seeds(second, first));
}

TEST(CookieRule, FindsTheNamedCookieOnly) {
  EXPECT_EQ(cookie_value("spacemap=abc", "spacemap"), "abc");
  EXPECT_EQ(cookie_value("a=1; spacemap=abc; b=2", "spacemap"), "abc");
  EXPECT_EQ(cookie_value("xspacemap=abc; spacemap=def", "spacemap"), "def");
  EXPECT_EQ(cookie_value("a=1", "spacemap"), std::nullopt);
  EXPECT_EQ(cookie_value("", "spacemap"), std::nullopt);
  EXPECT_EQ(cookie_value("spacemap", "spacemap"), std::nullopt);
}

TEST(TargetRule, SplitsTheQueryAndFindsAValue) {
  const Target target = split_target("/?secret=abc&scan=3");
  EXPECT_EQ(target.path, "/");
  EXPECT_EQ(query_value(target.query, "secret"), "abc");
  EXPECT_EQ(query_value(target.query, "scan"), "3");
  EXPECT_EQ(query_value(target.query, "other"), std::nullopt);
  EXPECT_EQ(split_target("/index.html").query, "");
  EXPECT_EQ(query_value("xsecret=1", "secret"), std::nullopt);
}

TEST(IdRule, TakesLettersDigitsAndDashesOnly) {
  EXPECT_TRUE(is_plain_id("20261217T174012Z-ab12cd34"));
  EXPECT_TRUE(is_plain_id("7"));
  EXPECT_FALSE(is_plain_id(""));
  EXPECT_FALSE(is_plain_id("../x"));
  EXPECT_FALSE(is_plain_id("a/b"));
  EXPECT_FALSE(is_plain_id("a.b"));
  EXPECT_FALSE(is_plain_id(std::string(65, 'a')));
}

}  // namespace
}  // namespace server
