#pragma once
// The Windows metadata query as a pure algorithm over an injected set of Win32
// calls, so that its fallbacks can be tested on every host. The Win32 backend
// instantiates it with the real calls.
#include <cstdint>
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/windows_error_codes.hpp"

namespace fsaccess::windows_rules {

inline constexpr std::uint32_t flag_backup_semantics = 0x02000000;  // FILE_FLAG_BACKUP_SEMANTICS
inline constexpr std::uint32_t flag_open_reparse_point =
    0x00200000;  // FILE_FLAG_OPEN_REPARSE_POINT

// What GetFileInformationByHandleEx(FileAttributeTagInfo) reports.
struct AttributeTag {
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;
};

// The metadata that a search record (WIN32_FIND_DATAW) carries. dwReserved0
// holds the reparse tag only when the reparse-point bit is set.
constexpr EntryMetadata metadata_from_search_record(std::uint32_t attributes,
                                                    std::uint32_t size_high, std::uint32_t size_low,
                                                    std::uint32_t reserved0) {
  EntryMetadata metadata;
  metadata.attributes = attributes;
  metadata.size = (std::uint64_t{size_high} << 32) | size_low;
  metadata.reparse_tag = (attributes & attribute_reparse_point) != 0 ? reserved0 : 0;
  return metadata;
}

namespace detail {

template <class Api, class Path>
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_once(const Api& api,
                                                                       const Path& path,
                                                                       Links links) {
  const std::uint32_t flags =
      flag_backup_semantics | (links == Links::dont_follow ? flag_open_reparse_point : 0);
  auto handle = api.open(path, flags);
  if (!handle) {
    const common::OsError error = handle.error();
    // A file held open without sharing (a page file) refuses even an open
    // without data access, but the directory's search record still describes it.
    if (error == error_access_denied || error == error_sharing_violation) {
      const std::expected<EntryMetadata, common::OsError> record = api.find_entry(path);
      // The record describes the link itself, never its target.
      if (record && !(links == Links::follow && record->is_link())) return *record;
    }
    return std::unexpected(handle.error());
  }
  std::expected<EntryMetadata, common::OsError> metadata = api.information(*handle);
  if (!metadata) return metadata;
  if ((metadata->attributes & attribute_reparse_point) != 0) {
    const std::expected<AttributeTag, common::OsError> tag = api.attribute_tag(*handle);
    if (!tag) return std::unexpected(tag.error());
    metadata->reparse_tag = (tag->attributes & attribute_reparse_point) != 0 ? tag->reparse_tag : 0;
  }
  return metadata;
}

}  // namespace detail

// The metadata query of query_path_metadata on a path already in platform form.
// Api provides, each returning the value or the error of the failed call
// (attributes(path) is used by query_attributes only):
//   open(path, flags) -> std::expected<Handle, OsError>: CreateFileW with access
//     0, share mode 7 and OPEN_EXISTING; Handle closes itself on destruction;
//   information(Handle&) -> std::expected<EntryMetadata, OsError>:
//     GetFileInformationByHandle (attributes, size, identity, times);
//   attribute_tag(Handle&) -> std::expected<AttributeTag, OsError>;
//   find_entry(path) -> std::expected<EntryMetadata, OsError>: FindFirstFileW on
//     the path itself, the search closed again, the record's metadata;
//   attributes(path) -> std::expected<EntryMetadata, OsError>:
//     GetFileAttributesExW (attributes, size and times; no reparse tag, no
//     identity).
template <class Api, class Path>
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_metadata(const Api& api,
                                                                           const Path& path,
                                                                           Links links) {
  std::expected<EntryMetadata, common::OsError> result = detail::query_once(api, path, links);
  // Some entries (app execution aliases, for one) are reparse points that the
  // platform cannot follow but can open themselves; unless they are links they
  // are answered by their own metadata.
  if (links == Links::follow && !result && result.error() == error_cant_access_file) {
    std::expected<EntryMetadata, common::OsError> own =
        detail::query_once(api, path, Links::dont_follow);
    if (own && !own->is_link()) return own;
  }
  return result;
}

// The query with links followed for callers that need no more than attributes
// and size: GetFileAttributesExW opens no handle, which is what makes it cheap
// (every open passes each file-system filter, and under Wine each is a round
// trip to its server). It describes the entry itself, so its answer stands only
// when the entry is no reparse point: then following links changes nothing,
// and the attributes and the size are those the full query would give. Every
// other case, failures included, runs the full query exactly as
// query_metadata(api, path, Links::follow). The answer's identity is unknown
// when the fast answer stands.
template <class Api, class Path>
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_attributes(const Api& api,
                                                                             const Path& path) {
  const std::expected<EntryMetadata, common::OsError> fast = api.attributes(path);
  if (fast && (fast->attributes & attribute_reparse_point) == 0) {
    EntryMetadata metadata;
    metadata.attributes = fast->attributes;
    metadata.size = fast->size;
    metadata.times = fast->times;
    return metadata;
  }
  return query_metadata(api, path, Links::follow);
}

}  // namespace fsaccess::windows_rules
