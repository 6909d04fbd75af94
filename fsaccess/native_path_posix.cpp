#include "fsaccess/native_path.hpp"

#include "common/utf.hpp"

namespace fsaccess {

std::string path_text(NativePathView path) { return common::utf8_lossy(path); }

NativePath native_path_from_utf8(std::string_view text) { return NativePath(text); }

}  // namespace fsaccess
