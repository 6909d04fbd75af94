#pragma once
// The visit of one directory: FileRecords for its regular files, WorkItems for
// its subdirectories while depth < max depth, a descent into every
// subdirectory with a SubfolderRecord after each subtree's own records, and
// ProgressRecords at most once a second per directory while a listing is
// worked through. Returns the total size of the tree, or the platform error of
// the directory's own listing when that fails to open.
//
// A folder below whose listing fails to open is reported on the error stream
// as it is met, by its own path, and passed over: the visit goes on with the
// entries after it. No SubfolderRecord is sent for it, nor for any folder on
// the way down to it, so a folder without a recorded total is one whose tree
// was not listed in full.
//
// The descent keeps an explicit stack of directories instead of recursing, so
// trees as deep as paths allow fit any thread stack; the records come in the
// same order as from a recursive visit. A link that leads back to a directory
// on the current chain of descent is reported with total 0 and not entered.
//
// Each directory on the chain holds its folder (see fsaccess/folder.hpp), and
// its entries are tested and its subfolders listed relative to it: on POSIX
// the kernel then resolves one name per query, not the whole path. Paths are
// still formed for the records. At most max_held_folders are held at once,
// those of the deepest directories on the chain, where the visit works; one
// that was let go is opened again by path when its second pass resumes.
//
// Type tests ask only for attributes and size, which on Windows opens no entry.
// The cycle check needs identities, and takes them only where a directory can
// be on the chain at all (see Visit::on_chain), so a tree without links opens
// no entry.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/os_error.hpp"
#include "common/streams.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/path_chain.hpp"
#include "fsaccess/read_failure_bound.hpp"
#include "scanner/chain_marks.hpp"
#include "scanner/record_channel.hpp"
#include "scanner/records.hpp"
#include "scanner/work_queue.hpp"

namespace scanner {

inline constexpr std::uint64_t progress_interval_ns = 1'000'000'000;

// Folders one visit holds at once: with one visit per worker, a scan's
// descriptors stay well inside the smallest limits that systems set.
inline constexpr std::size_t max_held_folders = 8;

// Where a visit sends, queues and reports, shared by every visit of one worker.
struct VisitTargets {
  RecordSender& sender;
  WorkQueue& queue;
  PendingCount& pending;
  common::Stream& errors;  // one line for each folder that cannot be listed
};

// What a visit whose directory could be listed found.
struct VisitedTree {
  std::uint64_t total = 0;  // of the folders that could be listed
  bool complete = true;     // false: a folder below could not be listed
};

// The line that reports a folder whose listing cannot be opened.
inline std::string visit_error_line(fsaccess::NativePathView folder, const common::OsError& error) {
  // Exact interface text, kept as it is: callers match it byte for byte.
  return "Error visiting directory " + fsaccess::path_text(folder) + ": " +
         common::os_error_text(error) + "\n";
}

namespace detail {

// A directory's entries as read from its listing. Names sit end to end in one
// buffer so that a listing costs a few allocations, not one per entry.
struct EntryList {
  struct Entry {
    std::size_t name_offset = 0;
    std::size_t name_length = 0;
    std::uint64_t size = 0;
    bool size_known = true;  // false: the first pass takes it from its own query
    bool failed = false;
    common::OsError error{};  // when failed
  };

  fsaccess::NativePath names;
  std::vector<Entry> entries;

  fsaccess::NativePathView name(const Entry& entry) const {
    return fsaccess::NativePathView(names).substr(entry.name_offset, entry.name_length);
  }
};

// Reads the listing to its end (or to the read-failure bound).
template <fsaccess::DirectoryListing Listing>
EntryList read_entries(Listing& listing) {
  EntryList list;
  fsaccess::ListingRecord record;
  // The first failed entry stops the visit anyway: the bound only limits
  // memory and time.
  fsaccess::ReadFailureBound read_failures;
  while (true) {
    fsaccess::ListingStep step = listing.next(record);
    if (step.kind == fsaccess::ListingStepKind::end) break;
    const bool bound_reached = read_failures.reached_after(step.kind);
    if (step.kind == fsaccess::ListingStepKind::read_failure) {
      list.entries.push_back(
          {.name_offset = list.names.size(), .failed = true, .error = step.error});
      if (bound_reached) break;
      continue;
    }
    list.entries.push_back({.name_offset = list.names.size(),
                            .name_length = record.name.size(),
                            .size = record.metadata.size,
                            .size_known = record.size_known});
    list.names += record.name;
  }
  return list;
}

// One directory on the chain of descent. Its path, and its text that is the
// "parent" of its records, are the chain's at the frame's place in the stack.
template <class Folder>
struct Frame {
  Folder folder;  // held while it is among the deepest on the chain
  bool was_let_go = false;
  std::uint64_t depth = 0;
  fsaccess::FileTimes times;  // from its type test
  // From its type test when that gave it, else asked when first needed.
  fsaccess::FileIdentity identity;
  bool identity_asked = false;
  EntryList list;
  std::size_t next = 0;  // the entry the second pass looks at next
  std::uint64_t total = 0;
  bool complete = true;  // false once a folder in its tree could not be listed
};

template <fsaccess::FileSystem FS, class Clock>
class Visit {
  using Folder = typename FS::FolderType;
  using Frame = detail::Frame<Folder>;

 public:
  Visit(const FS& file_system, Clock& clock, std::uint64_t max_depth, VisitTargets targets)
      : fs_(file_system), clock_(clock), max_depth_(max_depth), targets_(targets) {}

  [[nodiscard]] std::expected<VisitedTree, common::OsError> run(fsaccess::NativePathView directory,
                                                                std::uint64_t depth) {
    path_.assign(directory);
    auto root = enter(nullptr, {}, depth);
    if (!root) return std::unexpected(root.error());
    if (!*root) return VisitedTree{};

    while (true) {
      Frame& frame = stack_.back();
      if (frame.next == frame.list.entries.size()) {
        const VisitedTree tree{frame.total, frame.complete};
        leave_chain(frame);
        stack_.pop_back();
        if (stack_.empty()) return tree;
        if (tree.complete)
          finish_subfolder(chain_.deepest_text(), tree.total);
        else
          pass_over_incomplete_subfolder(tree.total);
        chain_.pop();
        continue;
      }

      // Second pass: a fresh type test for every entry; the first pass's
      // answer may be stale by now.
      const auto& entry = frame.list.entries[frame.next];
      const fsaccess::NativePathView name = frame.list.name(entry);
      fsaccess::entry_path_into(path_, chain_.deepest_path(), name);
      hold_folder_again(frame);
      auto metadata = fs_.query_entry_attributes(frame.folder, name, path_);
      if (!metadata || !metadata->is_directory()) {
        ++frame.next;
        continue;
      }
      if (on_chain(*metadata, frame.folder, name, path_)) {
        finish_subfolder(fsaccess::path_text(path_), 0);
        continue;
      }
      auto child = enter(&frame, name, frame.depth + 1);
      if (!child) {
        // Reported here, where its own path is known; path_ still holds it.
        targets_.errors.write(visit_error_line(path_, child.error()));
        pass_over_incomplete_subfolder(0);
        continue;
      }
      if (!*child) {
        // Gone or replaced since the query above: an empty subtree. (path_ is
        // untouched when enter() stops this early.)
        finish_subfolder(fsaccess::path_text(path_), 0);
      }
    }
  }

 private:
  // Steps of a visit up to the end of its first pass, for the directory at
  // path_, the entry called name of parent (the root when parent is null):
  // true once it is the deepest frame on the stack and the chain. False when
  // the path is not a directory; the platform error when its listing cannot
  // be opened. Either way path_ is then untouched.
  [[nodiscard]] std::expected<bool, common::OsError> enter(const Frame* parent,
                                                           fsaccess::NativePathView name,
                                                           std::uint64_t depth) {
    // Read first, so that testing and listing count towards the first interval.
    std::uint64_t last_progress = clock_.now_ns();
    const Folder not_held;
    const Folder& parent_folder = parent ? parent->folder : not_held;
    auto metadata = fs_.query_entry_attributes(parent_folder, name, path_);
    if (!metadata || !metadata->is_directory()) return false;

    Frame frame;
    {
      // Every entry gets its own type queries in the first pass; the listing
      // need not query the files whose kind it already knows for their size.
      if (held_count_ == max_held_folders) let_go_of_oldest();
      auto listing = open_listing(parent_folder, name, path_);
      if (!listing) return std::unexpected(listing.error());
      frame.list = read_entries(*listing);
      // Closed before any entry is handled; its folder stays held.
      frame.folder = std::move(*listing).into_folder();
    }
    if (frame.folder.held()) ++held_count_;
    frame.depth = depth;
    frame.times = metadata->times;
    frame.identity = metadata->identity;
    frame.identity_asked = metadata->identity.known;
    marks_.identities.add(frame.identity);
    marks_.times.add(frame.times);
    chain_.push(path_);
    stack_.push_back(std::move(frame));
    first_pass(stack_.back(), last_progress);
    return true;
  }

  // What the deepest frame, about to be popped, leaves behind on the chain.
  void leave_chain(const Frame& frame) {
    if (frame.folder.held()) --held_count_;
    marks_.identities.remove(frame.identity);
    marks_.times.remove(frame.times);
    const std::size_t level = stack_.size() - 1;
    held_from_ = std::min(held_from_, level);
    asked_below_ = std::min(asked_below_, level);
  }

  void first_pass(Frame& frame, std::uint64_t last_progress) {
    const double entry_total = static_cast<double>(frame.list.entries.size());
    double handled = 0.0;
    const std::string_view text = chain_.deepest_text();
    const fsaccess::NativePathView folder_path = chain_.deepest_path();
    for (const auto& entry : frame.list.entries) {
      if (entry.failed) {
        common::fail_os("failed reading the listing of directory " + std::string(text),
                        entry.error);
      }
      const fsaccess::NativePathView name = frame.list.name(entry);
      fsaccess::entry_path_into(path_, folder_path, name);
      bool directory = fsaccess::is_directory(fs_, frame.folder, name, path_);
      if (frame.depth < max_depth_ && directory) {
        // Raised before the item can be taken, so the count never lags the queue.
        targets_.pending.fetch_add(1);
        targets_.queue.push(WorkItem{path_, frame.depth + 1});
      } else if (auto regular = regular_file_metadata(frame.folder, name, path_)) {
        // A record without its size is a regular file by the listing, not a
        // link, so the query that followed links reached the entry itself.
        const std::uint64_t size = entry.size_known ? entry.size : regular->size;
        std::string file = fsaccess::path_text(path_);
        targets_.sender.send(
            record_text(FileRecord{.file = file, .parent = text, .total_size = size}));
        frame.total += size;
      }
      handled += 1.0;
      const double progress = handled / entry_total * 100.0;
      if (clock_.now_ns() - last_progress >= progress_interval_ns) {
        targets_.sender.send(record_text(ProgressRecord{progress}));
        last_progress = clock_.now_ns();
      }
    }
  }

  // The is-regular-file test, keeping the answer: nothing when the query with
  // links followed fails or finds something other than a regular file.
  std::optional<fsaccess::EntryMetadata> regular_file_metadata(
      const Folder& folder, fsaccess::NativePathView name, fsaccess::NativePathView path) const {
    auto metadata = fs_.query_entry_attributes(folder, name, path);
    if (!metadata || !metadata->is_regular_file()) return std::nullopt;
    return *metadata;
  }

  // Opens the listing of the entry called name of parent_folder. With no
  // descriptor left, every folder held is let go and the listing is asked for
  // by path, so that the scan misses nothing it need not.
  [[nodiscard]] std::expected<typename FS::ListingType, common::OsError> open_listing(
      const Folder& parent_folder, fsaccess::NativePathView name, fsaccess::NativePathView path) {
    auto listing = fs_.open_listing(parent_folder, name, path, fsaccess::ListingDetail::kinds_only);
    if (listing || !fsaccess::is_out_of_descriptors(listing.error()) || held_count_ == 0)
      return listing;
    while (held_count_ > 0) let_go_of_oldest();
    return fs_.open_listing(path, fsaccess::ListingDetail::kinds_only);
  }

  // The shallowest directory on the chain that holds its folder lets it go.
  // The search starts at held_from_, below which none holds its folder.
  void let_go_of_oldest() {
    for (; held_from_ < stack_.size(); ++held_from_) {
      Frame& frame = stack_[held_from_];
      if (frame.folder.held()) {
        frame.folder = Folder();
        frame.was_let_go = true;
        --held_count_;
        ++held_from_;
        return;
      }
    }
  }

  // The deepest directory, whose folder was let go, holds it again, opened by
  // path, when its second pass resumes, where it can.
  void hold_folder_again(Frame& frame) {
    if (!frame.was_let_go) return;
    frame.was_let_go = false;
    if (held_count_ == max_held_folders) let_go_of_oldest();
    auto folder = fs_.open_folder(chain_.deepest_path());
    if (!folder || !folder->held()) return;
    frame.folder = std::move(*folder);
    ++held_count_;
    held_from_ = std::min(held_from_, stack_.size() - 1);
  }

  // The SubfolderRecord of a subfolder of the deepest frame on the stack,
  // whose text is the chain's at the same level (the chain may still hold the
  // subfolder's own level above it).
  void finish_subfolder(std::string_view subfolder, std::uint64_t total) {
    Frame& parent = stack_.back();
    targets_.sender.send(record_text(SubfolderRecord{
        .parent = chain_.text(stack_.size() - 1), .subfolder = subfolder, .total_size = total}));
    parent.total += total;
    ++parent.next;
  }

  // A subfolder of the deepest frame whose tree could not be listed in full:
  // no record, and the frame's own tree is incomplete too.
  void pass_over_incomplete_subfolder(std::uint64_t total) {
    Frame& parent = stack_.back();
    parent.total += total;
    parent.complete = false;
    ++parent.next;
  }

  // Whether the directory that the type test found at path (the entry called
  // name of folder) is one on the chain. Its identity is known when its test
  // took the full query: on Windows for every reparse point (links among
  // them), on POSIX always.
  // Otherwise it is asked for only when the directory's time stamps equal
  // those of a directory on the chain: a directory shows the same stamps along
  // every path that reaches it, so one whose stamps match none is none of
  // them. That covers a plain directory below a link and a link that the
  // platform does not show as one (Wine shows Unix symbolic links as their
  // targets). Stamps that change meanwhile (an entry added to a directory on
  // the chain) can let one level of a cycle through; the next directory of
  // the cycle, unchanged, is caught.
  //
  // The marks make both questions constant in time: whether any directory on
  // the chain has the identity, and whether any has the stamps. Only where
  // the stamps match are the directories with those stamps looked at one by
  // one, which a real cycle needs once.
  bool on_chain(const fsaccess::EntryMetadata& tested, const Folder& folder,
                fsaccess::NativePathView name, fsaccess::NativePathView path) {
    if (tested.identity.known) return identity_on_chain(tested.identity);
    if (!marks_.times.contains(tested.times)) return false;
    auto full = fs_.query_entry_metadata(folder, name, path, fsaccess::Links::follow);
    if (!full || !full->identity.known) return false;
    for (std::size_t level = 0; level < stack_.size(); ++level) {
      Frame& frame = stack_[level];
      if (frame.times == tested.times && identity_of(frame, level) == full->identity) return true;
    }
    return false;
  }

  // Whether a directory on the chain has the identity. Those whose identity
  // is still unknown are asked for it, shallowest first, up to the first that
  // has it; every frame below asked_below_ has been asked.
  bool identity_on_chain(const fsaccess::FileIdentity& identity) {
    if (marks_.identities.contains(identity)) return true;
    for (; asked_below_ < stack_.size(); ++asked_below_) {
      Frame& frame = stack_[asked_below_];
      if (identity_of(frame, asked_below_) == identity) {
        ++asked_below_;
        return true;
      }
    }
    return false;
  }

  // Each directory on the chain is asked at most once; a known answer joins
  // the chain's marks.
  const fsaccess::FileIdentity& identity_of(Frame& frame, std::size_t level) {
    if (!frame.identity_asked) {
      frame.identity_asked = true;
      auto metadata = fs_.query_path_metadata(chain_.path(level), fsaccess::Links::follow);
      if (metadata) frame.identity = metadata->identity;
      marks_.identities.add(frame.identity);
    }
    return frame.identity;
  }

  const FS& fs_;
  Clock& clock_;
  std::uint64_t max_depth_;
  VisitTargets targets_;
  std::vector<Frame> stack_;
  fsaccess::PathChain chain_;    // the paths and texts of the frames on stack_, level by level
  ChainMarks marks_;             // the identities and stamps of the frames on stack_
  std::size_t held_count_ = 0;   // frames, and the one being entered, that hold their folder
  std::size_t held_from_ = 0;    // no frame below this level holds its folder
  std::size_t asked_below_ = 0;  // every frame below this level has been asked its identity
  fsaccess::NativePath path_;    // entry path buffer, reused across entries
};

}  // namespace detail

// Visits the directory at the given depth. A path that is not a directory has
// total 0 and sends nothing. The error is that of the directory's own listing,
// which the caller reports; those of folders below are reported by the visit.
// Fatal when a listing reports a failed entry.
template <fsaccess::FileSystem FS, class Clock>
[[nodiscard]] std::expected<VisitedTree, common::OsError> visit_directory(
    const FS& file_system, Clock& clock, fsaccess::NativePathView directory, std::uint64_t depth,
    std::uint64_t max_depth, VisitTargets targets) {
  return detail::Visit<FS, Clock>(file_system, clock, max_depth, targets).run(directory, depth);
}

}  // namespace scanner
