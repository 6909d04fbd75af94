#include "fsaccess/entry_path.hpp"

#include "fsaccess/windows_path_rules.hpp"

namespace fsaccess {

void entry_path_into(NativePath& out, NativePathView directory, NativePathView name) {
  windows_rules::entry_path_into(out, directory, name);
}

NativePath entry_path(NativePathView directory, NativePathView name) {
  NativePath out;
  entry_path_into(out, directory, name);
  return out;
}

}  // namespace fsaccess
