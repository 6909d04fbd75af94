#include "fsaccess/volumes.hpp"

namespace fsaccess {

std::vector<Volume> list_volumes() { return {}; }
std::optional<Volume> volume_at_root(const common::NativeString&) { return std::nullopt; }

}  // namespace fsaccess
