#include "common/process.hpp"

#include <gtest/gtest.h>

#include "common/fatal.hpp"
#include "common/utf.hpp"

namespace common {
namespace {

#if defined(_WIN32)
TEST(ProcessArguments, SplitsTheProcessCommandLine) {
  const std::vector<Argument> arguments = process_arguments(0, nullptr);
  ASSERT_FALSE(arguments.empty());
  EXPECT_TRUE(arguments[0].text.ends_with("unit_common.exe")) << arguments[0].text;
  for (const Argument& argument : arguments) {
    EXPECT_EQ(argument.native, utf8_to_wide(argument.text));
  }
}
#else
TEST(ProcessArguments, TakesArgvAsItIs) {
  char program[] = "prog";
  char spaced[] = "a b";
  char accented[] = "\xC3\xA9t\xC3\xA9";
  char* argv[] = {program, spaced, accented, nullptr};
  const std::vector<Argument> arguments = process_arguments(3, argv);
  ASSERT_EQ(arguments.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(arguments[i].text, argv[i]);
    EXPECT_EQ(arguments[i].native, argv[i]);
  }
}

TEST(ProcessArguments, RejectsAnArgumentThatIsNotUtf8) {
  char program[] = "prog";
  char invalid[] =
      "ab\xFF"
      "cd";
  char* argv[] = {program, invalid, nullptr};
  try {
    process_arguments(2, argv);
    ADD_FAILURE() << "accepted invalid UTF-8";
  } catch (const Fatal& fatal) {
    EXPECT_EQ(fatal.message(),
              "argument is not valid Unicode: ab\xEF\xBF\xBD"
              "cd");
  }
}
#endif

}  // namespace
}  // namespace common
