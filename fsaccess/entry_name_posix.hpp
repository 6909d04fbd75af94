#pragma once
// An entry's name as the *at calls take it: NUL-terminated. Names from a
// listing fit the fixed buffer (a name is at most NAME_MAX bytes), so forming
// one allocates nothing.
#include <climits>
#include <cstring>
#include <string>

#include "fsaccess/native_path.hpp"

namespace fsaccess::detail {

class TerminatedName {
 public:
  explicit TerminatedName(NativePathView name) {
    // The kernel would read the name only up to a NUL and so reach another
    // entry; such a name is refused, as platform_path_form refuses a path.
    valid_ = name.find('\0') == NativePathView::npos;
    if (name.size() < sizeof fixed_) {
      std::memcpy(fixed_, name.data(), name.size());
      fixed_[name.size()] = '\0';
      text_ = fixed_;
    } else {
      longer_.assign(name);
      text_ = longer_.c_str();
    }
  }
  TerminatedName(const TerminatedName&) = delete;
  TerminatedName& operator=(const TerminatedName&) = delete;

  bool valid() const { return valid_; }
  const char* c_str() const { return text_; }

 private:
  char fixed_[NAME_MAX + 1];
  std::string longer_;
  const char* text_;
  bool valid_;
};

}  // namespace fsaccess::detail
