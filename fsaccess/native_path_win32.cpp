#include "fsaccess/native_path.hpp"

#include "common/utf.hpp"

namespace fsaccess {

std::string path_text(NativePathView path) { return common::utf16_to_utf8_lossy(path); }

NativePath native_path_from_utf8(std::string_view text) { return common::utf8_to_wide(text); }

}  // namespace fsaccess
