#include "fsaccess/native_path.hpp"

#include "common/utf.hpp"

namespace fsaccess {

std::string path_text(NativePathView path) { return common::utf8_lossy(path); }

void append_path_text(std::string& out, NativePathView path) {
  if (common::is_valid_utf8(path))
    out.append(path);
  else
    out += common::utf8_lossy(path);
}

NativePath native_path_from_utf8(std::string_view text) { return NativePath(text); }

}  // namespace fsaccess
