#include <windows.h>

#include <climits>

#include "server/path_rules.hpp"

namespace server {

bool is_path_separator(common::NativeChar c) { return c == L'\\' || c == L'/'; }

bool names_equal(common::NativeStringView a, common::NativeStringView b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace server
