#pragma once
// Metadata queries on a path. Each returns the value, or the platform error code
// of the failed call; none retries beyond what is stated, prints or stops.
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess {

enum class Links { follow, dont_follow };

// With Links::follow a link yields its target's metadata; otherwise its own.
// Windows: CreateFileW without data access, with the search-record fallback for
// access-denied and sharing violations and the ERROR_CANT_ACCESS_FILE retry.
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_path_metadata(NativePathView path,
                                                                                Links links);

// The answer of query_path_metadata(path, Links::follow) for callers that need
// no more than the attributes and the size: those two, the reparse tag and
// success or failure are the same, but the identity may be unknown. Windows:
// GetFileAttributesExW first, which opens nothing; its answer stands for an
// entry that is no reparse point, and the full query runs in every other case.
// POSIX: the full query.
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_path_attributes(
    NativePathView path);

// The type tests (is_directory, is_regular_file) are in file_system.hpp,
// derived from query_path_attributes.

}  // namespace fsaccess
