#include "server/json.hpp"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
  EXPECT_EQ(json_string("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(json_string("line\nnext\t\x01"), R"("line\nnext\t\u0001")");
  EXPECT_EQ(json_string("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(json_string("bad\xff"), "\"bad\xef\xbf\xbd\"");
}

TEST(JsonSize, IsANumberWhileADoubleHoldsItExactly) {
  EXPECT_EQ(json_size(0), "0");
  EXPECT_EQ(json_size(9007199254740992ULL), "9007199254740992");
  EXPECT_EQ(json_size(9007199254740993ULL), "\"9007199254740993\"");
}

TEST(FlatObject, ReadsStringsNullsAndNumbers) {
  const auto object = parse_flat_object(
      R"( {"path": "C:\\x \"y\"", "id": null, "n": 12, "u": "\u00e9\ud83d\ude00"} )");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->at("path"), "C:\\x \"y\"");
  EXPECT_EQ(object->at("id"), std::nullopt);
  EXPECT_EQ(object->at("n"), "12");
  EXPECT_EQ(object->at("u"), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_TRUE(parse_flat_object("{}"));
}

TEST(FlatObject, RefusesWhatIsNotOneFlatObject) {
  for (const std::string_view text :
       {"", "[]", "{", R"({"a":{}})", R"({"a":[1]})", R"({"a":1,"a":2})", R"({"a":1} x)",
        R"({"a":"\ud800"})", R"({"a":"\udc00x"})", "{\"a\":\"\xff\"}", "{\"a\":\"\x01\"}",
        R"({"a":"\q"})", R"({a:1})", R"({"a":1,})"})
    EXPECT_FALSE(parse_flat_object(text)) << text;
}

}  // namespace
}  // namespace server
