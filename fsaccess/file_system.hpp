#pragma once
// The file system as the walk and the visit see it. Code above fsaccess takes
// the file system as a template parameter, so tests can hand it an in-memory
// tree; the programs use PlatformFileSystem, which forwards to the platform
// calls at no cost.
#include <expected>

#include "fsaccess/entry_path.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"

namespace fsaccess {

struct PlatformFileSystem {
  using ListingType = Listing;

  std::expected<EntryMetadata, common::OsError> query_path_metadata(NativePathView path,
                                                                    Links links) const {
    return fsaccess::query_path_metadata(path, links);
  }
  std::expected<EntryMetadata, common::OsError> query_path_attributes(NativePathView path) const {
    return fsaccess::query_path_attributes(path);
  }
  bool is_directory(NativePathView path) const { return fsaccess::is_directory(path); }
  bool is_regular_file(NativePathView path) const { return fsaccess::is_regular_file(path); }
  std::expected<Listing, common::OsError> open_listing(
      NativePathView directory, ListingDetail detail = ListingDetail::full) const {
    return Listing::open(directory, detail);
  }
  void entry_path_into(NativePath& out, NativePathView directory, NativePathView name) const {
    fsaccess::entry_path_into(out, directory, name);
  }
};

}  // namespace fsaccess
