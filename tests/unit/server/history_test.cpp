#include "server/history.hpp"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(HistoryFacts, ComeBackFromTheirJson) {
  const ScanFacts facts{"C:\\Users\\me \"x\"", "2026-12-17T17:40:12Z", "2026-12-17T17:41:00Z",
                        18446744073709551615u, 3};
  const auto back = facts_from_json(facts_json(facts));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->root, facts.root);
  EXPECT_EQ(back->started, facts.started);
  EXPECT_EQ(back->ended, facts.ended);
  EXPECT_EQ(back->total, facts.total);
  EXPECT_EQ(back->files, facts.files);
  EXPECT_FALSE(facts_from_json(R"({"root":"/"})"));
}

TEST(GzipComment, IsFoundAfterTheOptionalFieldsOrMissing) {
  using namespace std::string_literals;
  const std::string plain = "\x1f\x8b\x08\x10\0\0\0\0\0\xff"s + "note\0rest"s;
  EXPECT_EQ(gzip_comment(plain), "note");
  const std::string with_all =
      "\x1f\x8b\x08\x1c\0\0\0\0\0\xff"s + "\x02\0xy"s + "name\0"s + "note\0"s;
  EXPECT_EQ(gzip_comment(with_all), "note");
  EXPECT_FALSE(gzip_comment("\x1f\x8b\x08\x00\0\0\0\0\0\xff"s));
  EXPECT_FALSE(gzip_comment("\x1f\x8b\x08\x10\0\0\0\0\0\xffnote"s));  // no end
  EXPECT_FALSE(gzip_comment("not gzip at all"));
}

}  // namespace
}  // namespace server
