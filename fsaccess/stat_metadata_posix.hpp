#pragma once
// EntryMetadata from a stat result, for the POSIX query and listing.
#include <dirent.h>
#include <sys/stat.h>

#include "fsaccess/entry_metadata.hpp"

namespace fsaccess::detail {

// Directories and symbolic links carry no size of their own (st_size of a
// link is the length of its target text, which is no data of the tree; a
// Windows listing reports 0 for a link too); a link is a reparse point with
// the symlink tag; everything else (fifos, sockets and devices included)
// counts as a regular file.
inline EntryMetadata metadata_from_stat(const struct stat& status) {
  EntryMetadata metadata;
  if (S_ISDIR(status.st_mode)) {
    metadata.attributes = attribute_directory;
  } else if (S_ISLNK(status.st_mode)) {
    metadata.attributes = attribute_reparse_point;
    metadata.reparse_tag = reparse_tag_symlink;
  } else {
    metadata.attributes = attribute_archive;
    metadata.size = static_cast<std::uint64_t>(status.st_size);
  }
  return metadata;
}

// EntryMetadata from a directory entry's type alone, for an entry that cannot
// be queried: the kind by the same rule, and no size (0, which the caller is
// told says nothing). An unknown type counts as a regular file, as everything
// does that is neither a directory nor a link.
inline EntryMetadata metadata_from_directory_type(unsigned char type) {
  EntryMetadata metadata;
  if (type == DT_DIR) {
    metadata.attributes = attribute_directory;
  } else if (type == DT_LNK) {
    metadata.attributes = attribute_reparse_point;
    metadata.reparse_tag = reparse_tag_symlink;
  } else {
    metadata.attributes = attribute_archive;
  }
  return metadata;
}

}  // namespace fsaccess::detail
