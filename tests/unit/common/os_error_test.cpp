#include "common/os_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace common {
namespace {

TEST(OsErrorText, DescribesAKnownCodeAndAppendsIt) {
#if defined(_WIN32)
  // ERROR_FILE_NOT_FOUND, in the words of Windows or of Wine's own message
  // table; the system's "\r\n" at the end is gone.
  EXPECT_THAT(os_error_text({2}),
              testing::AnyOf("The system cannot find the file specified. (os error 2)",
                             "File not found. (os error 2)"));
#else
  EXPECT_EQ(os_error_text({2}), "No such file or directory (os error 2)");
#endif
}

TEST(OsErrorText, NamesAnUnknownCode) {
  const std::string text = os_error_text({999999});
#if defined(_WIN32)
  const std::string head = "OS Error 999999 (FormatMessageW() returned error ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_TRUE(text.ends_with(")")) << text;
  EXPECT_GT(text.size(), head.size() + 1) << text;
#else
  EXPECT_EQ(text, "Unknown error 999999 (os error 999999)");
#endif
}

}  // namespace
}  // namespace common
