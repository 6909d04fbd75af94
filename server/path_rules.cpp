#include "server/path_rules.hpp"

#include <algorithm>
#include <vector>

namespace server {

namespace {

struct Components {
  std::size_t anchor = 0;  // leading separators, counted up to two
  std::vector<common::NativeStringView> names;
};

Components components_of(common::NativeStringView path) {
  Components result;
  std::size_t at = 0;
  while (at < path.size() && is_path_separator(path[at])) ++at;
  result.anchor = std::min<std::size_t>(at, 2);
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !is_path_separator(path[end])) ++end;
    if (end > at) result.names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

bool is_acceptable_name(common::NativeStringView name) {
  const bool only_dots = std::ranges::all_of(name, [](common::NativeChar c) { return c == '.'; });
  return !only_dots && name.find(common::NativeChar{0}) == common::NativeStringView::npos;
}

}  // namespace

bool path_is_within(common::NativeStringView path, common::NativeStringView root) {
  if (path.empty() || root.empty()) return false;
  const Components of_path = components_of(path);
  const Components of_root = components_of(root);
  if (!std::ranges::all_of(of_path.names, is_acceptable_name)) return false;
  if (of_path.anchor != of_root.anchor || of_path.names.size() < of_root.names.size()) return false;
  for (std::size_t i = 0; i < of_root.names.size(); ++i)
    if (!names_equal(of_path.names[i], of_root.names[i])) return false;
  return true;
}

}  // namespace server
