/*
 * Checks the JSON text written for scan records, from the number and string writers up to whole
 * lines. The writers append to a string the caller owns, so small helpers give them an empty one
 * and return it. The expected texts are exact to the byte, including key order and the absence of
 * spaces. The last test holds the writer that reuses a prepared parent to the output of
 * record_text.
 */
#include "scanner/records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace scanner {
namespace {

std::string double_text(double value) {
  std::string out;
  append_json_double(out, value);
  return out;
}

std::string string_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonDouble, WritesShortestDigitsInTheFormOfTheirExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // Exponents from -5 to 15 are written plain and others in scientific form, so 0.00001 stays
  // while 0.000001 becomes 1e-6. A plain whole number keeps a ".0". The products are computed as
  // doubles, rounding included: 11 / 20 * 100 gives 55.00000000000001, not 55.
  const Case cases[] = {
      {100.0, "100.0"},
      {50.0, "50.0"},
      {1.0 / 3.0 * 100.0, "33.33333333333333"},
      {11.0 / 20.0 * 100.0, "55.00000000000001"},
      {1.0 / 400000.0 * 100.0, "0.00025"},
      {1.0 / 4000000.0 * 100.0, "0.000024999999999999998"},
      {1.0 / 10000000.0 * 100.0, "9.999999999999999e-6"},
      {1.0 / 100000000.0 * 100.0, "1e-6"},
      {33.33333333333333, "33.33333333333333"},
      {55.00000000000001, "55.00000000000001"},
      {0.00025, "0.00025"},
      {0.000024999999999999998, "0.000024999999999999998"},
      {9.999999999999999e-6, "9.999999999999999e-6"},
      {1e-6, "1e-6"},
      {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},
      {1.2345e24, "1.2345e24"},
      {1000000000000000.0, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},  // the largest exponent written plain
      {0.5, "0.5"},
      {0.00012, "0.00012"},
      {0.00001, "0.00001"},  // the smallest exponent written plain
      {0.000001, "1e-6"},    // one below it
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.1, "0.1"},
      {1.0, "1.0"},
      {2.5, "2.5"},
      {12345678901234567890.0, "1.2345678901234567e19"},
  };
  for (const auto& c : cases) EXPECT_EQ(double_text(c.value), c.text) << "value " << c.value;
}

TEST(JsonString, EscapesQuoteBackslashAndControlBytesOnly) {
  struct Case {
    std::string text;
    const char* json;
  };
  // The string of control bytes is built with its length, as the zero byte would otherwise end it
  // at once. Byte 0x7f and the UTF-8 sequences pass through unchanged.
  const Case cases[] = {
      {"", R"("")"},
      {"plain/path", R"("plain/path")"},
      {"a\"b", R"("a\"b")"},
      {R"(D:\data\a.txt)", R"("D:\\data\\a.txt")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b\x1a\x1b", R"("\u000b\u001a\u001b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd", "\"caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(string_text(c.text), c.json) << "text " << c.text;
}

// Long texts are scanned several bytes at a time: every byte value, at every
// place in and around such a step, still comes out as the cases above say.
TEST(JsonString, EscapesAnyByteAtAnyPlaceOfALongText) {
  // A plain byte-by-byte model of the escaping, to compare with the writer under test. It takes an
  // unsigned char so that bytes from 0x80 up are not negative and pass the 0x20 test.
  const auto escaped = [](unsigned char byte) -> std::string {
    switch (byte) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '\b': return "\\b";
      case '\t': return "\\t";
      case '\n': return "\\n";
      case '\f': return "\\f";
      case '\r': return "\\r";
    }
    if (byte >= 0x20) return std::string(1, static_cast<char>(byte));
    const char digits[] = "0123456789abcdef";
    return std::string("\\u00") + digits[byte >> 4] + digits[byte & 0xF];
  };
  for (unsigned value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    // With steps of eight bytes, 19 places cover two full steps and a tail of three.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'p');
      text[at] = static_cast<char>(byte);
      // A second special byte in the same step.
      text[(at + 3) % text.size()] = '"';
      std::string expected = "\"";
      for (const char c : text) expected += escaped(static_cast<unsigned char>(c));
      expected += "\"";
      ASSERT_EQ(string_text(text), expected) << "byte " << value << " at " << at;
    }
  }
}

// Sizes are written as whole 64-bit numbers, up to 18446744073709551615, and not by way of a
// double, which could not hold that value exactly.
TEST(RecordText, WritesEachKindCompactWithKeysInByteOrder) {
  EXPECT_EQ(record_text(
                FileRecord{.file = R"(D:\data\a.txt)", .parent = R"(D:\data)", .total_size = 1234}),
            R"({"file":"D:\\data\\a.txt","parent":"D:\\data","totalSize":1234})");
  EXPECT_EQ(record_text(SubfolderRecord{
                .parent = R"(D:\data)", .subfolder = R"(D:\data\logs)", .total_size = 0}),
            R"({"parent":"D:\\data","subfolder":"D:\\data\\logs","totalSize":0})");
  EXPECT_EQ(record_text(SubfolderRecord{
                .parent = "/r", .subfolder = "/r/s", .total_size = 18446744073709551615ull}),
            R"({"parent":"/r","subfolder":"/r/s","totalSize":18446744073709551615})");
  EXPECT_EQ(record_text(ProgressRecord{11.0 / 20.0 * 100.0}),
            R"({"progress":55.00000000000001,"status":"progress"})");
  EXPECT_EQ(record_text(ProgressRecord{100.0}), R"({"progress":100.0,"status":"progress"})");
  EXPECT_EQ(record_text(CompleteRecord{}), R"({"status":"complete"})");
}

TEST(FileRecordTexts, MakeTheLinesOfRecordTextFromTheSharedParent) {
  struct Case {
    std::string_view parent;
    std::string_view rest;
    std::uint64_t size;
  };
  // The rest brings its own separator where one is needed; nothing is inserted, so "/" and "b"
  // make "/b". Special bytes occur in both parts, since each is escaped on its own.
  const Case cases[] = {
      {"/r", "/a.txt", 7},
      {"", "a", 0},
      {"/", "b", 18446744073709551615ull},
      {R"(D:\da"ta)", R"(\a"b\c)", 12},
      {"/tab\there/\x01", "/\x1f\x7f\xc3\xa9 long enough to be passed over in words", 3},
      {"/a parent long enough to be passed over eight bytes at a time", "/\n", 1},
  };
  for (const Case& c : cases) {
    const std::string file = std::string(c.parent) + std::string(c.rest);
    // Text already in the buffer must survive, as lines are appended to it.
    std::string lines = "before\n";
    const FileRecordTexts texts(c.parent);
    texts.append_line(lines, c.rest, c.size);
    // A second line from the same object shows that the first left the prepared parent intact. For
    // the largest size the sum wraps to 0, on the expected side too.
    texts.append_line(lines, c.rest, c.size + 1);
    EXPECT_EQ(
        lines,
        "before\n" +
            record_text(FileRecord{.file = file, .parent = c.parent, .total_size = c.size}) + "\n" +
            record_text(FileRecord{.file = file, .parent = c.parent, .total_size = c.size + 1}) +
            "\n")
        << file;
  }
}

}  // namespace
}  // namespace scanner
