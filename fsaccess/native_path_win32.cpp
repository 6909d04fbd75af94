#include "fsaccess/native_path.hpp"

#include "common/utf.hpp"

namespace fsaccess {

// wchar_t holds one UTF-16 unit on Windows, so the units are viewed in place
// rather than copied for every printed path.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::string path_text(NativePathView path) {
  return common::utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), path.size()));
}

NativePath native_path_from_utf8(std::string_view text) {
  const std::u16string units = common::utf8_to_utf16(text);
  return NativePath(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}

}  // namespace fsaccess
