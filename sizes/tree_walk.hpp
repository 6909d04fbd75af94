#pragma once
// A depth-first, pre-order walk of a directory tree. The root is yielded first
// (a root that is a link to a directory is walked through); below the root,
// links are yielded with their own metadata and never entered, so link cycles
// cannot make the walk revisit a directory. Entries come in listing order,
// each directory followed at once by its whole subtree. Failures become error
// items and the walk goes on.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/folder.hpp"
#include "fsaccess/held_folder_budget.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/path_chain.hpp"
#include "fsaccess/read_failure_bound.hpp"

namespace sizes {

struct WalkEntry {
  fsaccess::NativePath path;  // the root as given, or the entry path below its directory
  std::uint64_t depth = 0;
  fsaccess::EntryMetadata metadata;  // the entry's own, never a link target's
};

struct WalkError {
  std::uint64_t depth = 0;
  std::optional<fsaccess::NativePath> path;  // absent for a failed read while continuing a listing
  common::OsError error;
};

enum class WalkItemKind { entry, error, end };

struct WalkItem {
  WalkItemKind kind = WalkItemKind::end;
  WalkEntry entry;  // when kind == entry
  WalkError error;  // when kind == error
};

template <fsaccess::FileSystem FS>
class TreeWalk {
 public:
  using Listing = typename FS::ListingType;
  using Folder = typename FS::FolderType;

  // Creating a walk makes no platform call.
  TreeWalk(const FS& file_system, fsaccess::NativePath root)
      : file_system_(file_system), root_(std::move(root)) {}

  // A walk of the entry called root_name of a listed folder, whose entry path
  // is root: the root is asked for as an entry of that folder, which must
  // outlive the walk.
  TreeWalk(const FS& file_system, const Folder& root_folder, fsaccess::NativePathView root_name,
           fsaccess::NativePath root)
      : file_system_(file_system),
        root_(std::move(root)),
        root_folder_(&root_folder),
        root_name_(root_name) {}

  // The next item. The returned reference stays valid until the next call;
  // after the end, every call returns the end again.
  const WalkItem& next() {
    if (root_pending_) {
      root_pending_ = false;
      start_at_root();
      return item_;
    }
    if (pending_error_) {
      item_.kind = WalkItemKind::error;
      item_.error = std::move(*pending_error_);
      pending_error_.reset();
      return item_;
    }
    while (!levels_.empty()) {
      Level& level = levels_.back();
      Step step = read_step(level);
      if (step.kind == fsaccess::ListingStepKind::end) {
        close_level(level);
        levels_.pop_back();
        paths_.pop();
        continue;
      }
      if (step.kind == fsaccess::ListingStepKind::read_failure) {
        yield_error(level.depth + 1, step.error);
        return item_;
      }
      item_.kind = WalkItemKind::entry;
      item_.entry.depth = level.depth + 1;
      item_.entry.metadata = record_.metadata;
      fsaccess::entry_path_into(item_.entry.path, paths_.deepest(), record_.name);
      if (item_.entry.metadata.is_directory())
        open_below(&level, record_.name, item_.entry.path, item_.entry.depth);
      return item_;
    }
    item_.kind = WalkItemKind::end;
    return item_;
  }

 private:
  // A read listing step, either straight from an open listing or replayed
  // from a listing that was read into memory.
  struct Step {
    fsaccess::ListingStepKind kind;
    common::OsError error;
  };
  struct BufferedStep {
    fsaccess::ListingStepKind kind;
    common::OsError error;
    fsaccess::ListingRecord record;
  };
  // One directory of the chain being walked; its path is paths_'s at the
  // level's place in levels_.
  struct Level {
    std::uint64_t depth;
    std::optional<Listing> listing;  // while it holds a search handle
    Folder folder;                   // held again after its listing was let go
    bool folder_asked_again = false;
    std::vector<BufferedStep> buffered;  // once read into memory
    std::size_t replay_position = 0;
    fsaccess::ReadFailureBound read_failures;  // reaching it ends the listing early
    bool finished = false;
  };

  void start_at_root() {
    auto own = query_root(fsaccess::Links::dont_follow);
    if (!own) {
      yield_error(0, root_, own.error());
      return;
    }
    bool walk_below = own->is_directory();
    if (!walk_below && own->is_link()) {
      auto target = query_root(fsaccess::Links::follow);
      if (!target) {
        yield_error(0, root_, target.error());
        return;
      }
      walk_below = target->is_directory();
    }
    if (walk_below) open_below(nullptr, {}, root_, 0);
    item_.kind = WalkItemKind::entry;
    item_.entry.path = root_;
    item_.entry.depth = 0;
    item_.entry.metadata = *own;
  }

  [[nodiscard]] std::expected<fsaccess::EntryMetadata, common::OsError> query_root(
      fsaccess::Links links) const {
    if (root_folder_)
      return file_system_.query_entry_metadata(*root_folder_, root_name_, root_, links);
    return file_system_.query_path_metadata(root_, links);
  }

  // Opens the listing of a directory that is being yielded, the entry called
  // name of parent's listing (the root when parent is null), relative to
  // parent's folder where it is held. A failure becomes the very next item.
  void open_below(Level* parent, fsaccess::NativePathView name, const fsaccess::NativePath& path,
                  std::uint64_t depth) {
    if (parent) hold_folder_again(*parent);
    if (held_.full()) let_go_of_oldest();
    auto listing = open_listing(parent, name, path);
    if (!listing) {
      pending_error_ = WalkError{depth, path, listing.error()};
      return;
    }
    Level& level = levels_.emplace_back();
    paths_.push(path);
    level.depth = depth;
    level.listing.emplace(std::move(*listing));
    held_.hold(levels_.size() - 1);
  }

  [[nodiscard]] std::expected<Listing, common::OsError> open_listing(
      Level* parent, fsaccess::NativePathView name, const fsaccess::NativePath& path) {
    const Folder not_held;
    const Folder& folder = parent ? folder_of(*parent) : root_folder_ ? *root_folder_ : not_held;
    if (!parent && root_folder_) name = root_name_;
    auto listing = file_system_.open_listing(folder, name, path, fsaccess::ListingDetail::full);
    if (listing || !fsaccess::is_out_of_descriptors(listing.error()) || held_.empty())
      return listing;
    // The process has no descriptor left: let go of every folder this walk
    // holds and ask by path, so that the total misses nothing it need not.
    while (!held_.empty()) let_go_of_oldest();
    return file_system_.open_listing(path, fsaccess::ListingDetail::full);
  }

  const Folder& folder_of(const Level& level) const {
    return level.listing ? level.listing->folder() : level.folder;
  }

  // The deepest level, once read into memory, opens its remaining subfolders
  // relative to its folder held again (once; by path when that fails).
  void hold_folder_again(Level& level) {
    if (level.listing || level.folder_asked_again) return;
    level.folder_asked_again = true;
    if (held_.full()) let_go_of_oldest();
    auto folder = file_system_.open_folder(paths_.deepest());
    if (!folder || !folder->held()) return;
    level.folder = std::move(*folder);
    held_.hold(levels_.size() - 1);
  }

  // The level that took its folder longest ago, the shallowest that holds
  // one, lets it go: an open listing is read into memory and closed, a folder
  // held again is closed.
  void let_go_of_oldest() {
    Level& level = levels_[held_.oldest()];
    if (level.listing) {
      while (true) {
        BufferedStep buffered{};
        Step step = read_from_listing(level, buffered.record);
        buffered.kind = step.kind;
        buffered.error = step.error;
        if (step.kind == fsaccess::ListingStepKind::end) break;
        level.buffered.push_back(std::move(buffered));
      }
    }
    close_level(level);
  }

  Step read_step(Level& level) {
    if (level.listing) return read_from_listing(level, record_);
    if (level.replay_position == level.buffered.size()) return {fsaccess::ListingStepKind::end, {}};
    BufferedStep& buffered = level.buffered[level.replay_position++];
    if (buffered.kind == fsaccess::ListingStepKind::record) record_ = std::move(buffered.record);
    return {buffered.kind, buffered.error};
  }

  Step read_from_listing(Level& level, fsaccess::ListingRecord& record) {
    if (level.finished) return {fsaccess::ListingStepKind::end, {}};
    fsaccess::ListingStep step = level.listing->next(record);
    if (level.read_failures.reached_after(step.kind)) level.finished = true;
    return {step.kind, step.error};
  }

  // A level holds at most one of the two: its listing, or its folder held again.
  void close_level(Level& level) {
    // A folder that its listing did not hold (on Windows it may remember the
    // form in which its entries are asked for) stays with the level.
    if (level.listing && !level.listing->folder().held())
      level.folder = std::move(*level.listing).into_folder();
    else
      level.folder = Folder();
    level.listing.reset();
    held_.release(static_cast<std::size_t>(&level - levels_.data()));
  }

  // The error item is filled in place: building a WalkError with an empty
  // path and moving it in makes g++ 12 at -O2 with AddressSanitizer warn that
  // the string inside the empty optional may be read uninitialized (it never
  // is: the move reads it only when the optional holds a value).
  void yield_error(std::uint64_t depth, common::OsError error) {
    item_.kind = WalkItemKind::error;
    item_.error.depth = depth;
    item_.error.path.reset();
    item_.error.error = error;
  }

  void yield_error(std::uint64_t depth, const fsaccess::NativePath& path, common::OsError error) {
    yield_error(depth, error);
    item_.error.path = path;
  }

  const FS& file_system_;
  fsaccess::NativePath root_;
  const Folder* root_folder_ = nullptr;  // the folder whose entry the root is, if given
  fsaccess::NativePathView root_name_;
  bool root_pending_ = true;
  std::optional<WalkError> pending_error_;
  std::vector<Level> levels_;
  fsaccess::PrefixChain<fsaccess::NativePath::value_type> paths_;  // of levels_, level by level
  fsaccess::HeldFolderBudget<std::size_t> held_;  // levels (by index) with a listing or folder
  fsaccess::ListingRecord record_;
  WalkItem item_;
};

}  // namespace sizes
