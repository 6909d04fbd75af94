#pragma once
// How many folders one walk holds at once (see folder.hpp; an open listing
// holds its folder too), and which it lets go when it needs room for one
// more: the one that took its folder longest ago. A walk down a chain of
// folders only ever takes a folder at its deepest level, so that is the
// shallowest holder, the one whose folder is needed again last; the deep end,
// where the walk works, keeps its folders. A holder let go asks by path, or
// holds its folder again later, which counts as a new take.
#include <algorithm>
#include <array>
#include <cstddef>

#include "common/fatal.hpp"

namespace fsaccess {

// Folders one walk holds at once: with one walk per worker, a scan's
// descriptors stay well inside the smallest limits that systems set (64 for
// some), and a walk that needs more than this many levels at once gains
// little from them, since the levels let go are the ones it returns to last.
inline constexpr std::size_t max_held_folders = 8;

// The holders that hold a folder now, in the order they took it. Key names a
// holder (a level's index, a pointer) and is compared with ==.
template <class Key>
class HeldFolderBudget {
 public:
  [[nodiscard]] bool full() const noexcept { return count_ == max_held_folders; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
  [[nodiscard]] std::size_t size() const noexcept { return count_; }

  // The holder that took its folder longest ago; only when not empty.
  [[nodiscard]] const Key& oldest() const noexcept { return keys_[0]; }

  // key took a folder. Fatal when full: the caller lets one go first.
  void hold(const Key& key) {
    if (full()) common::fail("more folders held than a walk may hold");
    keys_[count_++] = key;
  }

  // key let go of its folder or closed it; a key that holds none is ignored.
  void release(const Key& key) noexcept {
    auto end = keys_.begin() + static_cast<std::ptrdiff_t>(count_);
    auto found = std::find(keys_.begin(), end, key);
    if (found == end) return;
    std::move(found + 1, end, found);
    --count_;
  }

 private:
  std::array<Key, max_held_folders> keys_{};
  std::size_t count_ = 0;
};

}  // namespace fsaccess
