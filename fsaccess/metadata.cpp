#include "fsaccess/metadata.hpp"

namespace fsaccess {

using common::OsError;

bool is_directory(NativePathView path) {
  const std::expected<EntryMetadata, OsError> metadata = query_path_attributes(path);
  return metadata && metadata->is_directory();
}

bool is_regular_file(NativePathView path) {
  const std::expected<EntryMetadata, OsError> metadata = query_path_attributes(path);
  return metadata && metadata->is_regular_file();
}

}  // namespace fsaccess
