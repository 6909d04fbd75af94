#include "fsaccess/folder.hpp"

#include <windows.h>

namespace fsaccess {

using common::OsError;

// The calls that the queries use take whole paths only: a folder holds
// nothing here and every query goes by the entry's path, as it always did.
std::expected<Folder, OsError> open_folder(NativePathView) { return Folder(); }

std::expected<EntryMetadata, OsError> query_entry_metadata(const Folder&, NativePathView,
                                                           NativePathView path, Links links) {
  return query_path_metadata(path, links);
}

std::expected<EntryMetadata, OsError> query_entry_attributes(const Folder&, NativePathView,
                                                             NativePathView path) {
  return query_path_attributes(path);
}

bool is_out_of_descriptors(OsError error) noexcept {
  return error == OsError{ERROR_TOO_MANY_OPEN_FILES};
}

}  // namespace fsaccess
