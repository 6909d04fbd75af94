#include "fsaccess/entry_path.hpp"

namespace fsaccess {

// The platform's file says how the two are joined (entry_path_into).
NativePath entry_path(NativePathView directory, NativePathView name) {
  NativePath out;
  entry_path_into(out, directory, name);
  return out;
}

}  // namespace fsaccess
