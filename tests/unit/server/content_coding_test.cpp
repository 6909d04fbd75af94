#include "server/content_coding.hpp"

#include <gtest/gtest.h>

namespace server {
namespace {

struct CodingCase {
  std::string_view accept_encoding;
  bool gzip;
};

class GzipAccepted : public testing::TestWithParam<CodingCase> {};

TEST_P(GzipAccepted, OnlyWhenListedWithAQualityAboveZero) {
  EXPECT_EQ(accepts_gzip(GetParam().accept_encoding), GetParam().gzip)
      << GetParam().accept_encoding;
}

INSTANTIATE_TEST_SUITE_P(Cases, GzipAccepted,
                         testing::Values(
                             // What browsers send.
                             CodingCase{"gzip, deflate, br, zstd", true},
                             CodingCase{"gzip, deflate, br", true}, CodingCase{"GZIP", true},
                             CodingCase{"x-gzip", true}, CodingCase{" gzip ;q=0.5", true},
                             CodingCase{"br;q=1.0, gzip;q=0.001", true}, CodingCase{"*", true},
                             CodingCase{"br, *;q=0.1", true},
                             // None, or refused.
                             CodingCase{"", false}, CodingCase{"identity", false},
                             CodingCase{"br, deflate", false}, CodingCase{"gzip;q=0", false},
                             CodingCase{"gzip;q=0.000", false}, CodingCase{"gzip;q=0, *", false},
                             CodingCase{"*, gzip;q=0", false}, CodingCase{"*;q=0", false},
                             CodingCase{"gzipped", false}, CodingCase{"gzip;q=x", false},
                             CodingCase{"gzip;q=2", false}, CodingCase{"gzip;q=0.5000", false}));

}  // namespace
}  // namespace server
