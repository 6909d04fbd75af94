#include "fsaccess/volumes.hpp"

namespace fsaccess {

std::vector<MountEntry> real_mounts(std::string_view) { return {}; }

}  // namespace fsaccess
