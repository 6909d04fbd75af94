#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "common/desktop.hpp"
#include "common/random.hpp"
#include "common/unique_handle_win32.hpp"

namespace common {

namespace {

constexpr std::wstring_view data_folder_name = L"disk-usage-toolkit";

OsError error_of(HRESULT result) {
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
    return OsError{static_cast<std::uint32_t>(HRESULT_CODE(result))};
  }
  return OsError{static_cast<std::uint32_t>(result)};
}

std::expected<std::wstring, OsError> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
  std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
  if (FAILED(result)) return std::unexpected(error_of(result));
  return std::wstring(path);
}

std::expected<std::wstring, OsError> environment_variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::unexpected(last_os_error());
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// The string form of the current user's SID.
std::expected<std::wstring, OsError> user_sid() {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
    return std::unexpected(last_os_error());
  }
  const UniqueHandle token(raw_token);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::unexpected(last_os_error());
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return std::unexpected(last_os_error());
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// A security descriptor whose protected DACL lets only this user in, with
// every right: no entry is inherited from the folder.
struct PrivateDescriptor {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ~PrivateDescriptor() { LocalFree(descriptor); }
};

std::expected<void, OsError> make_private_descriptor(PrivateDescriptor& out) {
  std::expected<std::wstring, OsError> sid = user_sid();
  if (!sid) return std::unexpected(sid.error());
  const std::wstring sddl = L"D:P(A;;FA;;;" + *sid + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &out.descriptor, nullptr)) {
    return std::unexpected(last_os_error());
  }
  return {};
}

std::wstring temporary_name(const std::wstring& path) {
  static constexpr wchar_t hex[] = L"0123456789abcdef";
  std::wstring name = path + L".tmp-";
  for (const std::uint8_t byte : random_seed()) {
    name += hex[byte >> 4];
    name += hex[byte & 0x0F];
  }
  return name;
}

std::expected<void, OsError> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) {
      return std::unexpected(last_os_error());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::expected<NativeString, OsError> home_folder() {
  std::expected<std::wstring, OsError> profile = environment_variable(L"USERPROFILE");
  if (profile && !profile->empty()) return *profile;
  return known_folder(FOLDERID_Profile);
}

std::expected<NativeString, OsError> user_data_folder() {
  std::expected<std::wstring, OsError> local = known_folder(FOLDERID_LocalAppData);
  if (!local) return std::unexpected(local.error());
  std::wstring folder = *local;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += data_folder_name;
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::unexpected(last_os_error());
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(OsError{ERROR_DIRECTORY});
  }
  return folder;
}

std::expected<void, OsError> write_private_file(const NativeString& path, std::string_view bytes) {
  PrivateDescriptor descriptor;
  std::expected<void, OsError> made = make_private_descriptor(descriptor);
  if (!made) return std::unexpected(made.error());
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.descriptor, FALSE};
  const std::wstring temporary = temporary_name(path);
  const HANDLE raw = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  UniqueHandle file(raw);
  std::expected<void, OsError> written = write_all(file.get(), bytes);
  if (written && !FlushFileBuffers(file.get())) written = std::unexpected(last_os_error());
  file.reset();
  if (written && !MoveFileExW(temporary.c_str(), path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = std::unexpected(last_os_error());
  }
  if (!written) {
    DeleteFileW(temporary.c_str());
    return std::unexpected(written.error());
  }
  return {};
}

}  // namespace common
