#include "fsaccess/entry_metadata.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace fsaccess;

TEST(KindsOfEntry, Table) {
  constexpr std::uint32_t dedup_tag = 0x80000013;  // no name-surrogate bit
  constexpr std::uint32_t cloud_tag = 0x9000601A;  // no name-surrogate bit
  struct Case {
    std::uint32_t attributes;
    std::uint32_t tag;
    bool link, directory, regular_file;
  };
  const Case cases[] = {
      {attribute_directory, 0, false, true, false},
      {attribute_archive, 0, false, false, true},
      {0, 0, false, false, true},
      // A link wins over the directory bit.
      {attribute_directory | attribute_reparse_point, reparse_tag_symlink, true, false, false},
      {attribute_directory | attribute_reparse_point, reparse_tag_mount_point, true, false, false},
      {attribute_reparse_point, reparse_tag_symlink, true, false, false},
      // Reparse points whose tag lacks the name-surrogate bit are what their directory bit says.
      {attribute_directory | attribute_reparse_point, cloud_tag, false, true, false},
      {attribute_archive | attribute_reparse_point, dedup_tag, false, false, true},
      // Without the reparse-point bit the tag means nothing.
      {attribute_directory, reparse_tag_symlink, false, true, false},
  };
  for (const Case& c : cases) {
    EntryMetadata m;
    m.attributes = c.attributes;
    m.reparse_tag = c.tag;
    EXPECT_EQ(m.is_link(), c.link) << std::hex << c.attributes << " " << c.tag;
    EXPECT_EQ(m.is_directory(), c.directory) << std::hex << c.attributes << " " << c.tag;
    EXPECT_EQ(m.is_regular_file(), c.regular_file) << std::hex << c.attributes << " " << c.tag;
  }
}

}  // namespace
