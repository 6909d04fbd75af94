#include "server/path_rules.hpp"

namespace server {

bool is_path_separator(common::NativeChar c) { return c == '/'; }

bool names_equal(common::NativeStringView a, common::NativeStringView b) { return a == b; }

common::NativeString folder_argument(common::NativeString argument) { return argument; }

}  // namespace server
