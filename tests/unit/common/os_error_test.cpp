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

// A code means something only in its own domain: equal numbers of the two
// domains are different errors, and a code without a domain is the host's.
TEST(OsError, EqualOnlyInTheSameDomain) {
  for (const std::uint32_t code : {0u, 2u, 5u, 24u}) {
    const OsError windows{code, ErrorDomain::windows};
    const OsError posix{code, ErrorDomain::posix};
    EXPECT_NE(windows, posix) << code;
    EXPECT_EQ(windows, (OsError{code, ErrorDomain::windows})) << code;
    EXPECT_EQ(OsError{code}, (OsError{code, host_error_domain})) << code;
  }
  EXPECT_NE((OsError{2, ErrorDomain::posix}), (OsError{3, ErrorDomain::posix}));
}

// The host's table describes none of the other domain's codes: 5 would read
// as EIO's "Input/output error" on Linux.
TEST(OsErrorText, NamesACodeOfTheOtherDomainByItsDomain) {
#if defined(_WIN32)
  EXPECT_EQ(os_error_text({5, ErrorDomain::posix}), "POSIX error 5 (os error 5)");
  EXPECT_EQ(os_error_text({5, ErrorDomain::windows}), os_error_text({5}));
#else
  EXPECT_EQ(os_error_text({5, ErrorDomain::windows}), "Windows error 5 (os error 5)");
  EXPECT_EQ(os_error_text({5, ErrorDomain::posix}), "Input/output error (os error 5)");
#endif
}

}  // namespace
}  // namespace common
