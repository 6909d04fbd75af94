#include "fsaccess/entry_path.hpp"

#include "fsaccess/windows_path_rules.hpp"

namespace fsaccess {

void entry_path_into(NativePath& out, NativePathView directory, NativePathView name) {
  windows_rules::entry_path_into(out, directory, name);
}

}  // namespace fsaccess
