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
// on the current chain of descent is reported with total 0 and not entered
// (scanner/cycle_check.hpp).
//
// What the visit asks of the file system, each folder's type test, listing
// and the type tests of its entries, comes from the folder's reading
// (scanner/folder_reading.hpp), read ahead of the visit by the pool's helpers
// where there is a pool (scanner/read_ahead.hpp); the visit itself decides
// and sends everything, in its own order, on its own thread. A reading's
// answers are those the visit would get asking at that point, on a tree that
// does not change meanwhile.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "common/os_error.hpp"
#include "common/streams.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/path_chain.hpp"
#include "scanner/cycle_check.hpp"
#include "scanner/folder_reading.hpp"
#include "scanner/progress_throttle.hpp"
#include "scanner/read_ahead.hpp"
#include "scanner/read_ahead_pool.hpp"
#include "scanner/record_channel.hpp"
#include "scanner/records.hpp"
#include "scanner/work_queue.hpp"

namespace scanner {

// Where a visit sends, queues and reports, shared by every visit of one worker.
template <class Folder>
struct VisitTargets {
  RecordSender& sender;
  WorkQueue<Folder>& queue;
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

// The FileRecord lines of a reading that the first pass has reached and not
// sent yet: a span of the reading's block, sent as one message, the whole
// block moved where the span is all of it.
class PendingFileTexts {
 public:
  PendingFileTexts(std::string& texts, RecordSender& sender) : texts_(texts), sender_(sender) {}

  // The lines up to end (just past a line feed) are reached.
  void add_to(std::size_t end) noexcept { end_ = end; }

  void send() {
    if (end_ == start_) return;
    // A message carries its last line without the line feed.
    if (start_ == 0 && end_ == texts_.size()) {
      texts_.pop_back();
      sender_.send(std::move(texts_));
    } else {
      sender_.send(texts_.substr(start_, end_ - start_ - 1));
    }
    start_ = end_;
  }

 private:
  std::string& texts_;
  RecordSender& sender_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// One directory on the chain of descent. Its path, and its text that is the
// "parent" of its records, are the chain's at the frame's place in the stack.
template <class Folder>
struct Frame {
  std::shared_ptr<Reading<Folder>> reading;
  std::uint64_t depth = 0;
  std::size_t next = 0;  // the entry the second pass looks at next
  std::uint64_t total = 0;
  bool complete = true;  // false once a folder in its tree could not be listed
};

template <fsaccess::FileSystem FS, class Clock>
class Visit {
  using Folder = typename FS::FolderType;
  using Frame = detail::Frame<Folder>;
  using ReadingPtr = typename ReadAhead<FS>::ReadingPtr;

 public:
  Visit(const FS& file_system, Clock& clock, std::uint64_t max_depth, VisitTargets<Folder> targets,
        ReadAheadPool* pool)
      : clock_(clock),
        max_depth_(max_depth),
        targets_(targets),
        cycles_(file_system),
        read_ahead_(file_system, pool, max_depth) {}

  // The readings on the chain go back one at a time, also when a fatal
  // failure ends the visit, before what was read ahead is dropped.
  ~Visit() {
    while (!stack_.empty()) {
      read_ahead_.finish(std::move(stack_.back().reading));
      stack_.pop_back();
    }
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  [[nodiscard]] std::expected<VisitedTree, common::OsError> run(WorkItem<Folder> item) {
    path_.assign(item.path);
    ProgressThrottle progress(clock_);
    auto root = enter(read_ahead_.take_root(std::move(item)), progress);
    if (!root) return std::unexpected(root.error());
    if (!*root) return VisitedTree{};

    while (true) {
      Frame& frame = stack_.back();
      const FolderReading& listed = frame.reading->result;
      if (frame.next == listed.entries.size()) {
        const VisitedTree tree{frame.total, frame.complete};
        leave();
        if (stack_.empty()) return tree;
        if (tree.complete)
          finish_subfolder(chain_.deepest_text(), tree.total);
        else
          pass_over_incomplete_subfolder(tree.total);
        chain_.pop();
        continue;
      }

      // Second pass: the entry's own fresh type test, made by its reading.
      const ReadEntry& entry = listed.entries[frame.next];
      if (!entry.second_directory) {
        ++frame.next;
        continue;
      }
      fsaccess::entry_path_into(path_, chain_.deepest_path(), listed.name(entry));
      if (cycles_.on_chain(listed.subfolders[entry.subfolder], path_, chain_)) {
        read_ahead_.skip(*frame.reading, entry);
        finish_subfolder(fsaccess::path_text(path_), 0);
        continue;
      }
      // Read first, so that waiting for the reading counts towards the first interval.
      ProgressThrottle child_progress(clock_);
      auto child = enter(read_ahead_.take(frame.reading, entry, path_), child_progress);
      if (!child) {
        // Reported here, where its own path is known; path_ still holds it.
        targets_.errors.write(visit_error_line(path_, child.error()));
        pass_over_incomplete_subfolder(0);
        continue;
      }
      if (!*child) {
        // Gone or replaced since the test above: an empty subtree. (path_ is
        // untouched when enter() stops this early.)
        finish_subfolder(fsaccess::path_text(path_), 0);
      }
    }
  }

 private:
  // The steps of a visit up to the end of its first pass, for the directory
  // at path_ whose reading this is: true once it is the deepest frame on the
  // stack and the chain. False when the path is not a directory; the platform
  // error when its listing cannot be opened. Either way path_ is untouched.
  [[nodiscard]] std::expected<bool, common::OsError> enter(ReadingPtr reading,
                                                           ProgressThrottle<Clock>& progress) {
    const FolderReading& listed = reading->result;
    if (!listed.is_directory || listed.listing_error) {
      const auto error = listed.listing_error;
      read_ahead_.finish(std::move(reading));
      if (error) return std::unexpected(*error);
      return false;
    }
    const std::uint64_t depth = reading->depth;
    cycles_.push(listed.own);
    chain_.push(path_);
    stack_.push_back(Frame{.reading = std::move(reading), .depth = depth});
    first_pass(stack_.back(), progress);
    return true;
  }

  // The deepest frame leaves the stack; its path stays on the chain for the
  // caller's record.
  void leave() {
    cycles_.pop();
    read_ahead_.finish(std::move(stack_.back().reading));
    stack_.pop_back();
  }

  void first_pass(Frame& frame, ProgressThrottle<Clock>& progress) {
    FolderReading& listed = frame.reading->result;
    progress.set_entry_total(listed.entries.size());
    const std::string_view text = chain_.deepest_text();
    const fsaccess::NativePathView folder_path = chain_.deepest_path();
    // The FileRecords go out together, as far as the entries handled so far,
    // whenever something else is sent and at the end.
    PendingFileTexts file_texts(listed.file_texts, targets_.sender);
    for (const ReadEntry& entry : listed.entries) {
      // The reading keeps a failed read in its place; reaching it here ends
      // the worker's thread, as a listing that cannot be read through leaves
      // the tree's totals unknowable.
      if (entry.failed) {
        file_texts.send();
        common::fail_os("failed reading the listing of directory " + std::string(text),
                        entry.error);
      }
      if (frame.depth < max_depth_ && entry.first_directory) {
        fsaccess::entry_path_into(path_, folder_path, listed.name(entry));
        // Raised before the item can be taken, so the count never lags the queue.
        targets_.pending.fetch_add(1);
        targets_.queue.push(WorkItem<Folder>{.path = path_,
                                             .depth = frame.depth + 1,
                                             .parent = frame.reading->own_form.detached(),
                                             .name_length = listed.name(entry).size()});
      } else if (entry.regular_file) {
        // The text that the reading made: the entry's path joined to this
        // folder's path as the chain's, and its size.
        file_texts.add_to(entry.file_text_end);
        frame.total += entry.size;
      }
      if (auto due = progress.entry_handled()) {
        file_texts.send();
        targets_.sender.send(record_text(ProgressRecord{*due}));
        progress.sent();
      }
    }
    file_texts.send();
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

  Clock& clock_;
  std::uint64_t max_depth_;
  VisitTargets<Folder> targets_;
  std::vector<Frame> stack_;
  fsaccess::PathChain chain_;  // the paths and texts of the frames on stack_, level by level
  CycleCheck<FS> cycles_;      // the directories of the frames on stack_
  fsaccess::NativePath path_;  // entry path buffer, reused across entries
  ReadAhead<FS> read_ahead_;
};

}  // namespace detail

// Visits the directory of the WorkItem, reading ahead on pool's helpers
// when a pool is given. A path that is not a directory has total 0 and sends
// nothing. The error is that of the directory's own listing, which the caller
// reports; those of folders below are reported by the visit. Fatal when a
// listing reports a failed entry.
template <fsaccess::FileSystem FS, class Clock>
[[nodiscard]] std::expected<VisitedTree, common::OsError> visit_directory(
    const FS& file_system, Clock& clock, WorkItem<typename FS::FolderType> item,
    std::uint64_t max_depth, VisitTargets<typename FS::FolderType> targets,
    ReadAheadPool* pool = nullptr) {
  return detail::Visit<FS, Clock>(file_system, clock, max_depth, targets, pool)
      .run(std::move(item));
}

// The same for the directory at path, as it was given, at the given depth.
template <fsaccess::FileSystem FS, class Clock>
[[nodiscard]] std::expected<VisitedTree, common::OsError> visit_directory(
    const FS& file_system, Clock& clock, fsaccess::NativePathView directory, std::uint64_t depth,
    std::uint64_t max_depth, VisitTargets<typename FS::FolderType> targets,
    ReadAheadPool* pool = nullptr) {
  return visit_directory(
      file_system, clock,
      WorkItem<typename FS::FolderType>{.path = fsaccess::NativePath(directory), .depth = depth},
      max_depth, targets, pool);
}

}  // namespace scanner
