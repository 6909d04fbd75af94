#include "server/static_files.hpp"

#include <algorithm>

namespace server {

const StaticFile* find_static_file(std::string_view request_path) {
  if (!request_path.starts_with('/')) return nullptr;
  const std::string_view name = request_path == "/" ? "index.html" : request_path.substr(1);
  const auto files = static_files();
  const auto found = std::ranges::lower_bound(files, name, {}, &StaticFile::name);
  return found != files.end() && found->name == name ? &*found : nullptr;
}

}  // namespace server
