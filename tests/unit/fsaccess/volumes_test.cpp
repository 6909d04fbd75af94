#include "fsaccess/volumes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/utf.hpp"

namespace fsaccess {
namespace {

TEST(ListVolumes, GivesEachVolumeOnceWithSizesThatHold) {
  const std::vector<Volume> volumes = list_volumes();
  for (const Volume& volume : volumes) {
    SCOPED_TRACE(volume.label);
    EXPECT_FALSE(volume.root.empty());
    EXPECT_FALSE(volume.file_system.empty());
    EXPECT_TRUE(volume.kind == "fixed" || volume.kind == "removable" || volume.kind == "network");
    EXPECT_LE(volume.free, volume.total);
    EXPECT_EQ(std::count_if(volumes.begin(), volumes.end(),
                            [&](const Volume& v) { return v.root == volume.root; }),
              1);
    const std::optional<Volume> found = volume_at_root(volume.root);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file_system, volume.file_system);
    EXPECT_FALSE(volume_at_root(volume.root + common::NativeString{'x'}).has_value());
  }
}

#if defined(_WIN32)
TEST(ListVolumes, FindsDriveCInEitherCase) {
  const std::optional<Volume> upper = volume_at_root(L"C:\\");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->kind, "fixed");
  EXPECT_GT(upper->total, 0u);
  const std::optional<Volume> lower = volume_at_root(L"c:\\");
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(lower->root, L"C:\\");
}
#endif

}  // namespace
}  // namespace fsaccess
