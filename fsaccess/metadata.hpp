#pragma once
// Metadata queries on a path. Each returns the value, or the platform error code
// of the failed call; none retries beyond what is stated, prints or stops.
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess {

using common::OsError;

enum class Links { follow, dont_follow };

// With Links::follow a link yields its target's metadata; otherwise its own.
// Windows: CreateFileW without data access, with the search-record fallback for
// access-denied and sharing violations and the ERROR_CANT_ACCESS_FILE retry.
std::expected<EntryMetadata, OsError> query_path_metadata(NativePathView path, Links links);

// Fresh query with links followed; a failed query gives false.
bool is_directory(NativePathView path);
bool is_regular_file(NativePathView path);

}  // namespace fsaccess
