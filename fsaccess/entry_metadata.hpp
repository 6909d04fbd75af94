#pragma once
// What the programs know of one file-system entry, and the kinds of entry.
#include <cstdint>

namespace fsaccess {

inline constexpr std::uint32_t attribute_directory = 0x10;       // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t attribute_archive = 0x20;         // FILE_ATTRIBUTE_ARCHIVE
inline constexpr std::uint32_t attribute_reparse_point = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t reparse_tag_name_surrogate = 0x20000000;
inline constexpr std::uint32_t reparse_tag_symlink = 0xA000000C;      // IO_REPARSE_TAG_SYMLINK
inline constexpr std::uint32_t reparse_tag_mount_point = 0xA0000003;  // junctions, mount points

// Which file a metadata query reached: volume and file index on Windows,
// st_dev and st_ino on POSIX. Unknown (known == false) for listing records and
// for answers taken from a search record.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool known = false;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// When an entry was created and last written, in the platform's units; both 0
// when the answer does not carry them (POSIX answers, search records). The
// same directory shows the same pair along every path that reaches it, which
// lets a caller that lacks identities tell when one is worth asking for.
struct FileTimes {
  std::uint64_t creation = 0;
  std::uint64_t last_write = 0;
  constexpr bool known() const { return creation != 0 || last_write != 0; }
  friend bool operator==(const FileTimes&, const FileTimes&) = default;
};

struct EntryMetadata {
  std::uint32_t attributes = 0;   // the platform's attribute bits
  std::uint32_t reparse_tag = 0;  // when attribute_reparse_point is set; 0 otherwise
  std::uint64_t size = 0;         // logical length of the entry's data in bytes
  FileIdentity identity{};
  FileTimes times{};

  // A link: a reparse point whose tag has the name-surrogate bit (symbolic
  // links, junctions, mount points). A link is neither a directory nor a
  // regular file, whatever its directory bit says.
  constexpr bool is_link() const {
    return (attributes & attribute_reparse_point) != 0 &&
           (reparse_tag & reparse_tag_name_surrogate) != 0;
  }
  constexpr bool is_directory() const {
    return (attributes & attribute_directory) != 0 && !is_link();
  }
  constexpr bool is_regular_file() const {
    return (attributes & attribute_directory) == 0 && !is_link();
  }
};

}  // namespace fsaccess
