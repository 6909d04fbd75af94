#include "fsaccess/volumes.hpp"

#include <windows.h>

#include <string>

#include "common/utf.hpp"

namespace fsaccess {

namespace {

const char* kind_of(UINT drive_type) {
  switch (drive_type) {
    case DRIVE_FIXED: return "fixed";
    case DRIVE_REMOVABLE: return "removable";
    case DRIVE_REMOTE: return "network";
    default: return nullptr;
  }
}

std::vector<std::wstring> drive_roots() {
  std::wstring buffer(256, L'\0');
  for (;;) {
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  // "C:\<nul>D:\<nul><nul>"
  std::vector<std::wstring> roots;
  for (std::size_t start = 0; start < buffer.size();) {
    const std::size_t end = buffer.find(L'\0', start);
    if (end == start || end == std::wstring::npos) break;
    roots.push_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  return roots;
}

std::optional<Volume> volume_of(const std::wstring& root) {
  const char* kind = kind_of(GetDriveTypeW(root.c_str()));
  if (kind == nullptr) return std::nullopt;
  wchar_t label[MAX_PATH + 1] = {};
  wchar_t file_system[MAX_PATH + 1] = {};
  // Fails for a drive without its medium (an empty card reader): skipped.
  if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                             file_system, MAX_PATH + 1)) {
    return std::nullopt;
  }
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, nullptr)) return std::nullopt;
  Volume volume;
  volume.root = root;
  volume.label = common::utf16_to_utf8_lossy(std::wstring_view(label));
  volume.file_system = common::utf16_to_utf8_lossy(std::wstring_view(file_system));
  volume.kind = kind;
  volume.total = total.QuadPart;
  volume.free = available.QuadPart;
  return volume;
}

}  // namespace

std::vector<Volume> list_volumes() {
  // A drive without its medium must fail quietly, not ask the user to insert one.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
  std::vector<Volume> volumes;
  for (const std::wstring& root : drive_roots()) {
    if (std::optional<Volume> volume = volume_of(root)) volumes.push_back(std::move(*volume));
  }
  SetThreadErrorMode(old_mode, nullptr);
  return volumes;
}

std::optional<Volume> volume_at_root(const common::NativeString& path) {
  for (Volume& volume : list_volumes()) {
    if (CompareStringOrdinal(volume.root.data(), static_cast<int>(volume.root.size()), path.data(),
                             static_cast<int>(path.size()), TRUE) == CSTR_EQUAL) {
      return std::move(volume);
    }
  }
  return std::nullopt;
}

}  // namespace fsaccess
