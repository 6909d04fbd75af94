#include "fsaccess/native_path.hpp"

#include "common/utf.hpp"

namespace fsaccess {

std::string path_text(NativePathView path) { return common::utf16_to_utf8_lossy(path); }

void append_path_text(std::string& out, NativePathView path) {
  // ASCII units are their own text; anything else goes through the conversion.
  for (const wchar_t unit : path) {
    if (unit >= 0x80) {
      out += common::utf16_to_utf8_lossy(path);
      return;
    }
  }
  out.append(path.begin(), path.end());
}

NativePath native_path_from_utf8(std::string_view text) { return common::utf8_to_wide(text); }

}  // namespace fsaccess
