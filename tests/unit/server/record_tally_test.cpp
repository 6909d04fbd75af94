#include "server/record_tally.hpp"

#include <gtest/gtest.h>

namespace server {
namespace {

constexpr std::string_view records =
    "{\"file\":\"t/y\",\"parent\":\"t\",\"totalSize\":6}\n"
    "{\"progress\":50.0}\n"
    "{\"file\":\"t/a\\\",\\\"totalSize\\\":9\",\"parent\":\"t\",\"totalSize\":3}\n"
    "{\"parent\":\"t\",\"subfolder\":\"t/a\",\"totalSize\":3}\n"
    "{\"status\":\"complete\"}\n"
    "{\"status\":\"complete\"}\n";

TEST(RecordTally, CountsFilesTheirTotalAndCompletions) {
  RecordTally tally;
  tally.add(records);
  EXPECT_EQ(tally.lines(), 6u);
  EXPECT_EQ(tally.files(), 2u);
  EXPECT_EQ(tally.total(), 9u);
  EXPECT_EQ(tally.completes(), 2u);
}

TEST(RecordTally, GivesTheSameFiguresForAnySplitOfTheStream) {
  for (std::size_t split = 0; split <= records.size(); ++split) {
    RecordTally tally;
    tally.add(records.substr(0, split));
    tally.add(records.substr(split));
    EXPECT_EQ(tally.files(), 2u) << split;
    EXPECT_EQ(tally.total(), 9u) << split;
    EXPECT_EQ(tally.completes(), 2u) << split;
  }
}

TEST(RecordTally, SaturatesTheTotal) {
  RecordTally tally;
  tally.add(
      "{\"file\":\"a\",\"parent\":\"\",\"totalSize\":18446744073709551615}\n"
      "{\"file\":\"b\",\"parent\":\"\",\"totalSize\":5}\n");
  EXPECT_EQ(tally.total(), 18446744073709551615u);
}

}  // namespace
}  // namespace server
