#pragma once
// The form in which the Windows backend asks for a listed entry, and the
// queries that take a form already made. See entry_platform_form in
// windows_path_rules.hpp.
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/folder.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/windows_path_rules.hpp"

namespace fsaccess::detail {

using EntryForm = windows_rules::EntryPlatformForm<wchar_t>;

// The form of the entry called name in folder, whose path is path.
[[nodiscard]] std::expected<EntryForm, common::OsError> entry_form(const Folder& folder,
                                                                   NativePathView name,
                                                                   NativePathView path);

// query_path_metadata and query_path_attributes of a path already in its
// platform form.
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_form_metadata(
    const NativePath& form, Links links);
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_form_attributes(
    const NativePath& form);

}  // namespace fsaccess::detail
