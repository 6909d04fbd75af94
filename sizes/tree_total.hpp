#pragma once
// The total a size report prints for a tree: the sum of the listed sizes of the
// regular files that the walk meets. Failures on the way are skipped in silence,
// so a root that cannot be walked at all gives 0.
#include <cstdint>

#include "fsaccess/file_system.hpp"
#include "sizes/tree_walk.hpp"

namespace sizes {

template <fsaccess::FileSystem FS>
[[nodiscard]] std::uint64_t sum_regular_files(TreeWalk<FS>&& walk) {
  std::uint64_t total = 0;
  for (const WalkItem* item = &walk.next(); item->kind != WalkItemKind::end; item = &walk.next()) {
    // Plain unsigned addition: a total beyond 2^64 - 1 wraps, as the report's type does.
    if (item->kind == WalkItemKind::entry && item->entry.metadata.is_regular_file())
      total += item->entry.metadata.size;
  }
  return total;
}

template <fsaccess::FileSystem FS>
[[nodiscard]] std::uint64_t tree_total(const FS& file_system, fsaccess::NativePath root) {
  return sum_regular_files(TreeWalk<FS>(file_system, std::move(root)));
}

// The same for the tree of the entry called name of a listed folder, whose
// entry path is path.
template <fsaccess::FileSystem FS>
[[nodiscard]] std::uint64_t tree_total(const FS& file_system, const typename FS::FolderType& folder,
                                       fsaccess::NativePathView name, fsaccess::NativePath path) {
  return sum_regular_files(TreeWalk<FS>(file_system, folder, name, std::move(path)));
}

[[nodiscard]] inline std::uint64_t tree_total(fsaccess::NativePath root) {
  return tree_total(fsaccess::PlatformFileSystem{}, std::move(root));
}

}  // namespace sizes
