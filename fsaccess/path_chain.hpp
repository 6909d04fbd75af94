#pragma once
// The paths of a chain of nested folders, as a walk descends them, and their
// texts. Each level's path is nearly always its parent's with a separator and
// a name added at the end, so the chain holds one string, the deepest path,
// and the length of each level's prefix of it: N levels cost one path of the
// deepest length, not N paths whose lengths add up to about N times that. A
// level whose path does not start with its parent's (the entry path rule may
// rewrite the separators of a directory path, see entry_path.hpp) is held
// apart, whole, with every level above it.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fsaccess/native_path.hpp"

namespace fsaccess {

template <class Char>
class PrefixChain {
 public:
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;

  [[nodiscard]] std::size_t size() const noexcept { return lengths_.size(); }
  [[nodiscard]] bool empty() const noexcept { return lengths_.empty(); }

  // A level's string; valid until the next push.
  [[nodiscard]] View at(std::size_t level) const noexcept {
    if (level < apart_.size()) return apart_[level];
    return View(joined_).substr(0, lengths_[level]);
  }
  [[nodiscard]] View deepest() const noexcept { return at(size() - 1); }

  // A new deepest level (text must not be a view of this chain). Returns
  // whether it extends the level before, which stays a prefix of it.
  bool push(View text) {
    if (lengths_.size() > apart_.size()) {
      const std::size_t kept = lengths_.back();
      if (text.substr(0, kept) == View(joined_).substr(0, kept)) {
        joined_.resize(kept);
        joined_.append(text.substr(kept));
        lengths_.push_back(text.size());
        return true;
      }
      // The levels sharing the joined string keep their own copies.
      for (std::size_t level = apart_.size(); level < lengths_.size(); ++level)
        apart_.emplace_back(joined_.data(), lengths_[level]);
    }
    joined_.assign(text);
    lengths_.push_back(text.size());
    return false;
  }

  // A new deepest level whose string is the deepest one's followed by tail
  // (tail must not be a view of this chain).
  void push_appended(View tail) {
    if (lengths_.empty()) {
      joined_.assign(tail);
    } else if (lengths_.size() > apart_.size()) {
      joined_.resize(lengths_.back());
      joined_.append(tail);
    } else {
      joined_.assign(apart_.back());
      joined_.append(tail);
    }
    lengths_.push_back(joined_.size());
  }

  void pop() {
    lengths_.pop_back();
    if (apart_.size() > lengths_.size()) apart_.pop_back();
  }

 private:
  String joined_;                     // the deepest joined level's string (and spare room)
  std::vector<std::size_t> lengths_;  // each level's length
  std::vector<String> apart_;         // levels [0, apart_.size()) held whole
};

// Whether path_text(path) is path_text of the units before at followed by
// path_text of those from at on: when the unit on either side is ASCII, which
// no multi-unit sequence (UTF-8 bytes, a UTF-16 surrogate pair) holds, and at
// which an ill-formed one ends as it would at the end of the path.
[[nodiscard]] inline bool path_text_splits_at(NativePathView path, std::size_t at) noexcept {
  if (at == 0 || at >= path.size()) return true;
  using Unit = NativePath::value_type;
  const auto ascii = [](Unit unit) { return static_cast<std::make_unsigned_t<Unit>>(unit) < 0x80; };
  return ascii(path[at - 1]) || ascii(path[at]);
}

// The paths of a chain of folders and the text of each, for walks that print
// them: a level's text is its parent's text and the text of what its path
// adds, where that gives the same text as the whole path's.
class PathChain {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return paths_.size(); }
  [[nodiscard]] bool empty() const noexcept { return paths_.empty(); }
  [[nodiscard]] NativePathView path(std::size_t level) const noexcept { return paths_.at(level); }
  [[nodiscard]] std::string_view text(std::size_t level) const noexcept { return texts_.at(level); }
  [[nodiscard]] NativePathView deepest_path() const noexcept { return paths_.deepest(); }
  [[nodiscard]] std::string_view deepest_text() const noexcept { return texts_.deepest(); }

  // A new deepest level (path must not be a view of this chain).
  void push(NativePathView path) {
    const std::size_t parent_length = paths_.empty() ? 0 : paths_.deepest().size();
    if (paths_.push(path) && path_text_splits_at(path, parent_length)) {
      texts_.push_appended(path_text(path.substr(parent_length)));
    } else {
      texts_.push(path_text(path));
    }
  }

  void pop() {
    paths_.pop();
    texts_.pop();
  }

 private:
  PrefixChain<NativePath::value_type> paths_;
  PrefixChain<char> texts_;
};

}  // namespace fsaccess
