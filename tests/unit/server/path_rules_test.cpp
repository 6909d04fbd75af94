#include "server/path_rules.hpp"

#include <gtest/gtest.h>

#include "fsaccess/native_path.hpp"

namespace server {
namespace {

struct WithinCase {
  std::string_view path;
  std::string_view root;
  bool within;
};

class PathWithinRoot : public testing::TestWithParam<WithinCase> {};

TEST_P(PathWithinRoot, JudgesTheComponents) {
  const auto& c = GetParam();
  EXPECT_EQ(path_is_within(fsaccess::native_path_from_utf8(c.path),
                           fsaccess::native_path_from_utf8(c.root)),
            c.within)
      << c.path << " below " << c.root;
}

// On both platforms '/' separates; the Windows cases below add its own.
INSTANTIATE_TEST_SUITE_P(
    Shared, PathWithinRoot,
    testing::Values(
        WithinCase{"/home/me/data", "/home/me", true}, WithinCase{"/home/me", "/home/me", true},
        WithinCase{"/home/me/", "/home/me", true}, WithinCase{"/home//me/a", "/home/me", true},
        WithinCase{"/", "/", true}, WithinCase{"/etc/passwd", "/", true},
        // A sibling whose name begins with the root's is not below it.
        WithinCase{"/home/me2", "/home/me", false}, WithinCase{"/home", "/home/me", false},
        WithinCase{"/home/me/../other", "/home/me", false},
        WithinCase{"/home/me/./a", "/home/me", false},
        WithinCase{"/home/me/...", "/home/me", false}, WithinCase{"/home/me/..", "/home/me", false},
        WithinCase{"home/me/a", "/home/me", false}, WithinCase{"//home/me/a", "/home/me", false},
        WithinCase{"", "/home/me", false}, WithinCase{"/home/me/a", "", false},
        // Names with dots in them are names.
        WithinCase{"/home/me/.config", "/home/me", true},
        WithinCase{"/home/me/a..b", "/home/me", true}));

}  // namespace
}  // namespace server
