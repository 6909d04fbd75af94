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

common::NativeString folder_argument(common::NativeString argument) {
  const bool drive_letter = argument.size() == 3 && ((argument[0] >= L'A' && argument[0] <= L'Z') ||
                                                     (argument[0] >= L'a' && argument[0] <= L'z'));
  if (drive_letter && argument[1] == L':' && argument[2] == L'"') argument[2] = L'\\';
  return argument;
}

}  // namespace server
