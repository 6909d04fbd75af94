#include "fsaccess/folder.hpp"

#include <windows.h>

#include "fsaccess/entry_form_win32.hpp"

namespace fsaccess {

using common::OsError;

// The calls that the queries use take whole paths only: a folder holds
// nothing here and every query goes by the entry's path, in the form that
// names the entry as it was listed (see entry_form_win32.hpp).
std::expected<Folder, OsError> open_folder(NativePathView) { return Folder(); }

std::expected<EntryMetadata, OsError> query_entry_metadata(const Folder& folder,
                                                           NativePathView name, NativePathView path,
                                                           Links links) {
  const auto form = detail::entry_form(folder, name, path);
  if (!form) return std::unexpected(form.error());
  return detail::query_form_metadata(form->form, links);
}

std::expected<EntryMetadata, OsError> query_entry_attributes(const Folder& folder,
                                                             NativePathView name,
                                                             NativePathView path) {
  const auto form = detail::entry_form(folder, name, path);
  if (!form) return std::unexpected(form.error());
  return detail::query_form_attributes(form->form);
}

bool is_out_of_descriptors(OsError error) noexcept {
  return error == OsError{ERROR_TOO_MANY_OPEN_FILES};
}

}  // namespace fsaccess
