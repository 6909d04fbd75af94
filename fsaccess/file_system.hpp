#pragma once
// The file system as the walk and the visit see it. Code above fsaccess takes
// the file system as a template parameter constrained by FileSystem, so tests
// can hand it an in-memory tree and a fake that lacks a primitive fails to
// compile where it is handed over; the programs use PlatformFileSystem, which
// forwards to the platform calls at no cost.
#include <concepts>
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess {

// An open listing: read with next() until the end, closed when destroyed.
// Readers keep listings in optionals and expecteds, so one must be movable by
// construction; assignment is never needed.
template <class L>
concept DirectoryListing =
    std::move_constructible<L> && std::destructible<L> && requires(L& listing, ListingRecord& record) {
      { listing.next(record) } -> std::same_as<ListingStep>;
    };

// The primitives that the walk and the visit ask of a file system: the full
// metadata query, the attributes query (see metadata.hpp for what each must
// answer) and opening a listing. Everything else (the type tests below, entry
// paths) is derived from these or is a rule of paths, the same whatever
// answers the queries.
template <class FS>
concept FileSystem = requires(const FS& file_system, NativePathView path, Links links,
                              ListingDetail detail) {
  typename FS::ListingType;
  requires DirectoryListing<typename FS::ListingType>;
  { file_system.query_path_metadata(path, links) }
      -> std::same_as<std::expected<EntryMetadata, common::OsError>>;
  { file_system.query_path_attributes(path) }
      -> std::same_as<std::expected<EntryMetadata, common::OsError>>;
  { file_system.open_listing(path, detail) }
      -> std::same_as<std::expected<typename FS::ListingType, common::OsError>>;
};

// Fresh attribute queries; a failed query gives false.
template <FileSystem FS>
bool is_directory(const FS& file_system, NativePathView path) {
  const auto metadata = file_system.query_path_attributes(path);
  return metadata && metadata->is_directory();
}

template <FileSystem FS>
bool is_regular_file(const FS& file_system, NativePathView path) {
  const auto metadata = file_system.query_path_attributes(path);
  return metadata && metadata->is_regular_file();
}

struct PlatformFileSystem {
  using ListingType = Listing;

  std::expected<EntryMetadata, common::OsError> query_path_metadata(NativePathView path,
                                                                    Links links) const {
    return fsaccess::query_path_metadata(path, links);
  }
  std::expected<EntryMetadata, common::OsError> query_path_attributes(NativePathView path) const {
    return fsaccess::query_path_attributes(path);
  }
  std::expected<Listing, common::OsError> open_listing(
      NativePathView directory, ListingDetail detail = ListingDetail::full) const {
    return Listing::open(directory, detail);
  }
};

static_assert(DirectoryListing<Listing>);
static_assert(FileSystem<PlatformFileSystem>);

// The type tests on the platform's file system.
inline bool is_directory(NativePathView path) { return is_directory(PlatformFileSystem{}, path); }
inline bool is_regular_file(NativePathView path) {
  return is_regular_file(PlatformFileSystem{}, path);
}

}  // namespace fsaccess
