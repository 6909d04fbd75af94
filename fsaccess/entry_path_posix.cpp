#include "fsaccess/entry_path.hpp"

namespace fsaccess {

void entry_path_into(NativePath& out, NativePathView directory, NativePathView name) {
  out.clear();
  out.reserve(directory.size() + 1 + name.size());
  out.append(directory);
  if (!directory.empty() && directory.back() != '/') out.push_back('/');
  out.append(name);
}

}  // namespace fsaccess
