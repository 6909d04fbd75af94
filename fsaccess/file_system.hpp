#pragma once
// The file system as the walk and the visit see it. Code above fsaccess takes
// the file system as a template parameter constrained by FileSystem, so tests
// can hand it an in-memory tree and a fake that lacks a primitive fails to
// compile where it is handed over; the programs use PlatformFileSystem, which
// forwards to the platform calls at no cost.
#include <concepts>
#include <expected>
#include <utility>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/folder.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess {

// An open listing: read with next() until the end, closed when destroyed.
// Readers keep listings in optionals and expecteds, so one must be movable by
// construction; assignment is never needed.
// clang-format off: clang-format 14 splits the braces of compound requirements.
template <class L>
concept DirectoryListing = std::move_constructible<L> && std::destructible<L> &&
    requires(L& listing, ListingRecord& record) {
  { listing.next(record) } -> std::same_as<ListingStep>;
};

// The primitives that the walk and the visit ask of a file system: the full
// metadata query, the attributes query (see metadata.hpp for what each must
// answer) and opening a listing, each by path and for an entry of a held
// folder (see folder.hpp: the folder, the entry's name in it and its path;
// each file system asks by whichever it can, and both give the same answers).
// A listing holds its folder while open and can be closed keeping it; a
// default FolderType holds nothing, so its entries are asked by path, and a
// detached one holds nothing but asks as the folder it was detached from.
// Everything else (the type tests below, entry paths) is derived from these
// or is a rule of paths, the same whatever answers the queries.
template <class FS>
concept FileSystem = requires(const FS& file_system, NativePathView path, Links links,
                              ListingDetail detail, const typename FS::FolderType& folder,
                              NativePathView name, typename FS::ListingType& listing) {
  typename FS::ListingType;
  requires DirectoryListing<typename FS::ListingType>;
  requires std::movable<typename FS::FolderType>;
  requires std::default_initializable<typename FS::FolderType>;
  { folder.held() } -> std::same_as<bool>;
  { folder.worth_keeping() } -> std::same_as<bool>;
  { folder.detached() } -> std::same_as<typename FS::FolderType>;
  {
    file_system.query_path_metadata(path, links)
    } -> std::same_as<std::expected<EntryMetadata, common::OsError>>;
  {
    file_system.query_path_attributes(path)
    } -> std::same_as<std::expected<EntryMetadata, common::OsError>>;
  {
    file_system.open_listing(path, detail)
    } -> std::same_as<std::expected<typename FS::ListingType, common::OsError>>;
  {
    file_system.open_folder(path)
    } -> std::same_as<std::expected<typename FS::FolderType, common::OsError>>;
  {
    file_system.query_entry_metadata(folder, name, path, links)
    } -> std::same_as<std::expected<EntryMetadata, common::OsError>>;
  {
    file_system.query_entry_attributes(folder, name, path)
    } -> std::same_as<std::expected<EntryMetadata, common::OsError>>;
  {
    file_system.open_listing(folder, name, path, detail)
    } -> std::same_as<std::expected<typename FS::ListingType, common::OsError>>;
  { std::as_const(listing).folder() } -> std::same_as<const typename FS::FolderType&>;
  { std::move(listing).into_folder() } -> std::same_as<typename FS::FolderType>;
};
// clang-format on

// Fresh attribute queries; a failed query gives false.
template <FileSystem FS>
[[nodiscard]] bool is_directory(const FS& file_system, NativePathView path) {
  const auto metadata = file_system.query_path_attributes(path);
  return metadata && metadata->is_directory();
}

template <FileSystem FS>
[[nodiscard]] bool is_regular_file(const FS& file_system, NativePathView path) {
  const auto metadata = file_system.query_path_attributes(path);
  return metadata && metadata->is_regular_file();
}

// The same tests of the entry called name in folder, whose path is path.
template <FileSystem FS>
[[nodiscard]] bool is_directory(const FS& file_system, const typename FS::FolderType& folder,
                                NativePathView name, NativePathView path) {
  const auto metadata = file_system.query_entry_attributes(folder, name, path);
  return metadata && metadata->is_directory();
}

template <FileSystem FS>
[[nodiscard]] bool is_regular_file(const FS& file_system, const typename FS::FolderType& folder,
                                   NativePathView name, NativePathView path) {
  const auto metadata = file_system.query_entry_attributes(folder, name, path);
  return metadata && metadata->is_regular_file();
}

struct PlatformFileSystem {
  using ListingType = Listing;
  using FolderType = Folder;

  [[nodiscard]] std::expected<EntryMetadata, common::OsError> query_path_metadata(
      NativePathView path, Links links) const {
    return fsaccess::query_path_metadata(path, links);
  }
  [[nodiscard]] std::expected<EntryMetadata, common::OsError> query_path_attributes(
      NativePathView path) const {
    return fsaccess::query_path_attributes(path);
  }
  [[nodiscard]] std::expected<Listing, common::OsError> open_listing(
      NativePathView directory, ListingDetail detail = ListingDetail::full) const {
    return Listing::open(directory, detail);
  }
  [[nodiscard]] std::expected<Folder, common::OsError> open_folder(NativePathView path) const {
    return fsaccess::open_folder(path);
  }
  [[nodiscard]] std::expected<EntryMetadata, common::OsError> query_entry_metadata(
      const Folder& folder, NativePathView name, NativePathView path, Links links) const {
    return fsaccess::query_entry_metadata(folder, name, path, links);
  }
  [[nodiscard]] std::expected<EntryMetadata, common::OsError> query_entry_attributes(
      const Folder& folder, NativePathView name, NativePathView path) const {
    return fsaccess::query_entry_attributes(folder, name, path);
  }
  [[nodiscard]] std::expected<Listing, common::OsError> open_listing(
      const Folder& folder, NativePathView name, NativePathView path,
      ListingDetail detail = ListingDetail::full) const {
    return Listing::open(folder, name, path, detail);
  }
};

static_assert(DirectoryListing<Listing>);
static_assert(FileSystem<PlatformFileSystem>);

// The type tests on the platform's file system.
[[nodiscard]] inline bool is_directory(NativePathView path) {
  return is_directory(PlatformFileSystem{}, path);
}
[[nodiscard]] inline bool is_regular_file(NativePathView path) {
  return is_regular_file(PlatformFileSystem{}, path);
}

}  // namespace fsaccess
