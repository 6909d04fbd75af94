// The portable rules hold the Win32 values they test by number, so that they
// compile and are tested on every host; here, once, each number is checked
// against the Windows headers (and each error code to be of this host's
// domain, as GetLastError reports it).
#include <windows.h>

#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/windows_error_codes.hpp"
#include "fsaccess/windows_query_rules.hpp"

namespace fsaccess::windows_rules {

static_assert(error_file_not_found == common::OsError{ERROR_FILE_NOT_FOUND});
static_assert(error_path_not_found == common::OsError{ERROR_PATH_NOT_FOUND});
static_assert(error_access_denied == common::OsError{ERROR_ACCESS_DENIED});
static_assert(error_no_more_files == common::OsError{ERROR_NO_MORE_FILES});
static_assert(error_sharing_violation == common::OsError{ERROR_SHARING_VIOLATION});
static_assert(error_invalid_parameter == common::OsError{ERROR_INVALID_PARAMETER});
static_assert(error_cant_access_file == common::OsError{ERROR_CANT_ACCESS_FILE});

static_assert(flag_backup_semantics == FILE_FLAG_BACKUP_SEMANTICS);
static_assert(flag_open_reparse_point == FILE_FLAG_OPEN_REPARSE_POINT);

static_assert(attribute_directory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(attribute_archive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(attribute_reparse_point == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(reparse_tag_symlink == IO_REPARSE_TAG_SYMLINK);
static_assert(reparse_tag_mount_point == IO_REPARSE_TAG_MOUNT_POINT);

}  // namespace fsaccess::windows_rules
