#include <gtest/gtest.h>

#include "server/path_rules.hpp"

namespace server {
namespace {

TEST(PathWithinRootPosix, ComparesNamesByTheirExactBytes) {
  EXPECT_FALSE(path_is_within("/Home/Me/a", "/home/me"));
  EXPECT_TRUE(path_is_within("/home/me\\..\\x", "/home"));  // one name, with backslashes
  EXPECT_TRUE(path_is_within("/home/me\\..\\x", "/home/me\\..\\x"));
  EXPECT_FALSE(path_is_within(std::string("/home/me/a\0b", 12), "/home/me"));
}

}  // namespace
}  // namespace server
