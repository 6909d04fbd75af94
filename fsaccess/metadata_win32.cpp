#include "fsaccess/metadata.hpp"

#include <windows.h>

#include "fsaccess/entry_form_win32.hpp"
#include "fsaccess/handles_win32.hpp"
#include "fsaccess/platform_path.hpp"
#include "fsaccess/windows_query_rules.hpp"

namespace fsaccess {

using common::OsError;

namespace {

namespace rules = windows_rules;

using detail::FileHandle;

FileTimes times(const FILETIME& creation, const FILETIME& last_write) {
  return FileTimes{
      .creation = (std::uint64_t{creation.dwHighDateTime} << 32) | creation.dwLowDateTime,
      .last_write = (std::uint64_t{last_write.dwHighDateTime} << 32) | last_write.dwLowDateTime};
}

struct Win32QueryCalls {
  [[nodiscard]] std::expected<FileHandle, OsError> open(const NativePath& path,
                                                        std::uint32_t flags) const {
    // No data access: the open needs no read permission on the entry and
    // takes no part in the sharing checks of other openers.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(common::last_os_error());
    return FileHandle(handle);
  }

  [[nodiscard]] std::expected<EntryMetadata, OsError> information(FileHandle& handle) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) {
      return std::unexpected(common::last_os_error());
    }
    EntryMetadata metadata;
    metadata.attributes = info.dwFileAttributes;
    metadata.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    metadata.times = times(info.ftCreationTime, info.ftLastWriteTime);
    metadata.identity =
        FileIdentity{.volume = info.dwVolumeSerialNumber,
                     .file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                     .known = true};
    return metadata;
  }

  [[nodiscard]] std::expected<rules::AttributeTag, OsError> attribute_tag(
      FileHandle& handle) const {
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info)) {
      return std::unexpected(common::last_os_error());
    }
    return rules::AttributeTag{.attributes = info.FileAttributes, .reparse_tag = info.ReparseTag};
  }

  [[nodiscard]] std::expected<EntryMetadata, OsError> find_entry(const NativePath& path) const {
    WIN32_FIND_DATAW record;
    const detail::SearchHandle search(FindFirstFileW(path.c_str(), &record));
    if (!search.valid()) return std::unexpected(common::last_os_error());
    return rules::metadata_from_search_record(record.dwFileAttributes, record.nFileSizeHigh,
                                              record.nFileSizeLow, record.dwReserved0);
  }

  [[nodiscard]] std::expected<EntryMetadata, OsError> attributes(const NativePath& path) const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      return std::unexpected(common::last_os_error());
    }
    EntryMetadata metadata;
    metadata.attributes = data.dwFileAttributes;
    metadata.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    metadata.times = times(data.ftCreationTime, data.ftLastWriteTime);
    return metadata;
  }
};

}  // namespace

std::expected<EntryMetadata, OsError> detail::query_form_metadata(const NativePath& form,
                                                                  Links links) {
  return rules::query_metadata(Win32QueryCalls{}, form, links);
}

std::expected<EntryMetadata, OsError> detail::query_form_attributes(const NativePath& form) {
  return rules::query_attributes(Win32QueryCalls{}, form);
}

std::expected<EntryMetadata, OsError> query_path_metadata(NativePathView path, Links links) {
  const std::expected<NativePath, OsError> form = platform_path_form(path);
  if (!form) return std::unexpected(form.error());
  return detail::query_form_metadata(*form, links);
}

std::expected<EntryMetadata, OsError> query_path_attributes(NativePathView path) {
  const std::expected<NativePath, OsError> form = platform_path_form(path);
  if (!form) return std::unexpected(form.error());
  return detail::query_form_attributes(*form);
}

}  // namespace fsaccess
