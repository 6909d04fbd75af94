#pragma once
// The folders that one visit will reach next, read ahead of it by the pool's
// helpers (read_ahead_pool.hpp). A visit enters folders depth first, each
// folder's subfolders in listing order; once a folder has been read, its
// subfolders are known and waiting to be read in turn. Helpers take the
// waiting folder that the visit enters soonest (by its rank, below), so that
// what is read ahead is what the visit needs next, whichever folder was
// found last. The visit takes each
// reading in its own order: a reading being read is waited for, and one not
// started yet is read on the visit's own thread, so a visit never waits for
// a helper that is busy elsewhere, and without helpers (no pool) it reads
// every folder itself, when it enters it, as a plain walk does.
//
// Bounds: helpers start no reading while the readings that the visit has not
// taken yet keep max_bytes_read_ahead or more (paths, names, entries and
// record texts), and are asked again once these are down to
// resume_bytes_read_ahead; what the visit has taken is its own (the chain it is on). Folders are
// held (see fsaccess/folder.hpp) so that subfolders open and are tested relative to them: a reading
// holds its folder while its subfolders wait to be read, within the held-folder budget of
// fsaccess/held_folder_budget.hpp for each visit (the one held longest ago is let go, and held
// again by path when a subfolder of it starts); a reading being read holds its own listing or
// folder and borrows its parent's. With no descriptor left, every folder
// that the visit's readings hold is let go and the listing asked by path.
// A folder that holds nothing but still changes how its entries are asked
// for (on Windows, one that remembers its exact form) is kept the same way,
// outside the budget: it costs no descriptor, and nothing but its reading's
// end lets it go, since it could not be made again from its path.
//
// A reading that the visit never takes (below a link back onto its chain, or
// after the visit ended) is dropped, with everything read below it; nothing
// it read is ever sent, since only the visit sends. A subfolder that looks
// like one of the nearest folders above it (the same identity, or the same
// time stamps where an identity is unknown) is not read ahead at all, so
// that helpers do not follow a link round and round until the bound; the
// visit, whose cycle check decides, reads it itself if it enters it.
//
// Locking: the visit's own lock guards every reading's state, the waiting
// heap, the counts and the shared pointers that readings keep of each other
// (a reading's subfolders, its folder); a reading's inputs (path, name,
// depth, rank, its parent's link) are fixed before it is shared, and its
// result is written only by the thread that reads it, before it is marked
// done, and read only after. So a reader makes the readings of the
// subfolders it found, and looks at the readings above it, before it takes
// the lock to hand them over.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/folder.hpp"
#include "fsaccess/held_folder_budget.hpp"
#include "fsaccess/native_path.hpp"
#include "scanner/folder_reading.hpp"
#include "scanner/read_ahead_pool.hpp"
#include "scanner/work_queue.hpp"

namespace scanner {

// What the readings a visit has not taken yet may keep, at most (a reading
// started below it may end above it).
inline constexpr std::size_t max_bytes_read_ahead = 4 * 1024 * 1024;

// Helpers held back by the bound are asked again once what is read ahead has
// fallen this low: then there is room for many folders, and not for one at a
// time, which would wake every helper for each folder the visit takes, all
// but one of them only to find the bound reached again.
inline constexpr std::size_t resume_bytes_read_ahead = max_bytes_read_ahead / 4 * 3;

// How many folders a helper reads for a visit, while there are some, before
// it goes back to the pool: the pool's lock, which every helper takes to find
// work, is then taken once for that many folders, not for each.
inline constexpr std::size_t folders_per_help = 16;

// How many folders above a subfolder it is compared with before it is read ahead.
inline constexpr std::size_t read_ahead_cycle_levels = 16;

// How many readings the visit has finished with may wait for its next take
// to be dropped, at most.
inline constexpr std::size_t max_finished_kept = 32;

// Where a folder comes in the visit's order: each reading owns a span of
// ranks, and its subfolders share it out in listing order, the first
// starting where the folder itself does. So a folder's rank is below that of
// every folder the visit enters after it, and equal only to that of its own
// first subfolders, which come after it by their depth. A tree branching so
// much that a span runs out gives its deepest folders equal ranks: they are
// then read in an order of their own, which costs time, never a record.
__extension__ typedef unsigned __int128 ReadingRank;

struct RankSpan {
  ReadingRank first = 0;
  ReadingRank size = ~ReadingRank{0};

  // The share of the index-th of count subfolders.
  [[nodiscard]] RankSpan share(std::size_t index, std::size_t count) const noexcept {
    const ReadingRank each = size / count;
    return {first + each * index, each};
  }
};

template <class Folder>
struct Reading {
  enum class State { waiting, reading, done };

  // Fixed before the reading is shared.
  std::weak_ptr<Reading> parent;  // none for the visit's own folder
  fsaccess::NativePath name;
  fsaccess::NativePath path;
  std::uint64_t depth = 0;
  // The visit's own folder is the entry called name of this folder, which
  // holds nothing (see WorkItem); a folder that holds nothing for any other.
  Folder outer_folder;
  RankSpan rank;
  std::size_t index = 0;  // among its parent's subfolders

  State state = State::waiting;
  bool dropped = false;  // the visit will not take it, nor anything below it
  FolderReading result;  // once done
  Folder own_form;       // once done: its folder, holding nothing, for its WorkItems
  // One for each of result.subfolders, until the visit takes or skips it;
  // none for one that is not read ahead.
  std::vector<std::shared_ptr<Reading>> subfolders;
  std::size_t subfolders_settled = 0;  // started, taken or skipped
  std::size_t next_untaken = 0;        // the first subfolder not taken or skipped yet
  std::shared_ptr<Folder> folder;      // held while subfolders wait to start
  std::size_t counted_bytes = 0;       // its share of the bytes read ahead
};

template <fsaccess::FileSystem FS>
class ReadAhead final : public detail::ReadAheadSource {
 public:
  using Folder = typename FS::FolderType;
  using ReadingPtr = std::shared_ptr<Reading<Folder>>;

  // Without a pool, every folder is read on the visit's thread as it is taken.
  ReadAhead(const FS& file_system, ReadAheadPool* pool, std::uint64_t max_depth)
      : fs_(file_system), pool_(pool), max_depth_(max_depth) {
    if (pool_) pool_->join(*this);
  }

  // Drops what was read ahead and waits for the readings still being read.
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      waiting_.clear();
      drop_finished();
    }
    released_.clear();
    // Without the lock: a helper inside finishes its reading first.
    if (pool_) pool_->leave(*this);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return in_flight_ == 0; });
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The reading of the WorkItem's folder, where the visit starts, read here.
  [[nodiscard]] ReadingPtr take_root(WorkItem<Folder> item) {
    auto root = std::make_shared<Reading<Folder>>();
    root->name.assign(
        fsaccess::NativePathView(item.path).substr(item.path.size() - item.name_length));
    root->path = std::move(item.path);
    root->depth = item.depth;
    root->outer_folder = std::move(item.parent);
    std::unique_lock lock(mutex_);
    deepest_.store(root.get());
    read(root, lock);
    return root;
  }

  // The reading of the subfolder that is parent's entry, at path, waited for
  // or read here; the visit owns it from now on. Its path is let go: the
  // visit's chain holds the paths of the folders it is in, which would
  // otherwise be held once more each, whole.
  [[nodiscard]] ReadingPtr take(const ReadingPtr& parent, const ReadEntry& entry,
                                fsaccess::NativePathView path) {
    fsaccess::NativePath released_path;  // freed once the lock is let go
    std::unique_lock lock(mutex_);
    drop_finished();
    ReadingPtr reading = std::move(parent->subfolders[entry.subfolder]);
    parent->next_untaken = entry.subfolder + 1;
    if (!reading) reading = subfolder_reading(parent, entry, path);
    deepest_.store(reading.get());
    if (reading->state == Reading<Folder>::State::waiting) read(reading, lock);
    // While a helper reads it, the visit reads what comes after it instead
    // of going to sleep: one wake-up less, and one folder more read ahead.
    while (reading->state != Reading<Folder>::State::done) {
      ReadingPtr next = next_to_read(true);
      if (!next) break;
      read_now(std::move(next), lock);
    }
    if (reading->state != Reading<Folder>::State::done) {
      ++visit_waiting_;
      done_.wait(lock, [&] { return reading->state == Reading<Folder>::State::done; });
      --visit_waiting_;
    }
    ahead_bytes_ -= reading->counted_bytes;
    reading->counted_bytes = 0;
    // Swapped out, since assigning an empty path would keep its buffer.
    released_path.swap(reading->path);
    resume_if_room();
    prune_waiting();
    wake_wanted(lock);
    released_.clear();
    return reading;
  }

  // The subfolder that is parent's entry will not be entered: dropped, with
  // all below.
  void skip(Reading<Folder>& parent, const ReadEntry& entry) {
    {
      std::lock_guard lock(mutex_);
      ReadingPtr& reading = parent.subfolders[entry.subfolder];
      parent.next_untaken = entry.subfolder + 1;
      // One that has started was settled as it started.
      if (!reading || reading->state == Reading<Folder>::State::waiting) settle_subfolder(parent);
      drop(std::move(reading));
    }
    released_.clear();
  }

  // The visit is done with a reading it took. With a pool, dropped with the
  // visit's next take, under the lock that takes anyway, or once a few have
  // gathered (a visit that climbs out of a deep chain): the visit's lock,
  // which every helper takes for each folder it reads, is then taken once
  // per folder the visit enters, not twice.
  void finish(ReadingPtr reading) {
    // The visit is back in the folder above, which it has taken too; its
    // parent's link is fixed, and the visit holds that reading on its chain.
    if (deepest_.load() == reading.get()) deepest_.store(reading->parent.lock().get());
    finished_.push_back(std::move(reading));
    // Without helpers nobody else takes the lock, and nothing is gained.
    if (pool_ && finished_.size() < max_finished_kept) return;
    std::unique_lock lock(mutex_);
    drop_finished();
    prune_waiting();
    resume_if_room();
    wake_wanted(lock);
    released_.clear();
  }

  // detail::ReadAheadSource.
  void help_one() override {
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; i < folders_per_help; ++i) {
      ReadingPtr next = next_to_read(false);
      if (!next) {
        wants_help_.store(false);
        break;
      }
      read_now(std::move(next), lock);
    }
    wake_wanted(lock);
  }

 private:
  // The waiting reading to read ahead now, taken off the heap: the one the
  // visit enters first, but for a helper never the visit's very next folder
  // (the first subfolder it has not taken of the deepest folder it has), which
  // the visit reads itself as soon as it gets there. Handing that one over
  // would only make the visit wait for it, and a tree that is a chain of
  // single folders would pay a hand-over for every folder and gain nothing.
  // None while the bound is reached. With the lock held.
  [[nodiscard]] ReadingPtr next_to_read(bool for_visit) {
    if (!pool_ || closing_) return nullptr;
    if (ahead_bytes_ >= max_bytes_read_ahead) {
      held_back_ = true;
      return nullptr;
    }
    std::optional<Waiting> reserved;
    ReadingPtr found;
    while (!waiting_.empty() && !found) {
      ReadingPtr top = waiting_.front().reading.lock();
      if (!still_waiting(top)) {
        pop_waiting();
        continue;
      }
      if (!for_visit && !reserved && visits_next(*top)) {
        reserved = std::move(waiting_.front());
        pop_waiting();
        continue;
      }
      pop_waiting();
      found = std::move(top);
    }
    if (reserved) {
      waiting_.push_back(std::move(*reserved));
      std::push_heap(waiting_.begin(), waiting_.end(), Waiting::later);
    }
    return found;
  }

  [[nodiscard]] bool visits_next(const Reading<Folder>& reading) const {
    const Reading<Folder>* deepest = deepest_.load();
    return deepest && reading.parent.lock().get() == deepest &&
           reading.index == deepest->next_untaken;
  }

  // Whether a reading on the heap is still to be read.
  [[nodiscard]] static bool still_waiting(const ReadingPtr& reading) {
    return reading && reading->state == Reading<Folder>::State::waiting && !reading->dropped;
  }

  // Takes off the heap's top what no longer waits. The visit takes its
  // readings in the heap's order, so what it has taken or dropped comes to
  // the top: pruned here, the heap keeps no more than what waits, also where
  // no helper ever looks (where the visits at work fill the pool). Each entry
  // also keeps its reading's memory (one block with its count) until it goes.
  void prune_waiting() {
    while (!waiting_.empty() && !still_waiting(waiting_.front().reading.lock())) pop_waiting();
  }

  // Reads a reading taken off the heap.
  void read_now(ReadingPtr reading, std::unique_lock<std::mutex>& lock) {
    read(reading, lock);
    // Released under the lock, as every copy of a reading is.
    reading.reset();
  }

  // Tells the pool that count folders may be read now.
  // While the bound is reached, that is remembered instead, for
  // resume_if_room(). With the lock held; the helpers are woken by
  // wake_wanted() once it is let go.
  void ask_for_help(std::size_t count) {
    if (!pool_) return;
    if (ahead_bytes_ >= max_bytes_read_ahead) {
      held_back_ = true;
      return;
    }
    wants_help_.store(true);
    wake_count_ += count;
  }

  // Lets go of the lock and wakes the helpers asked for while it was held:
  // waking one is a system call, which the visit and the other helpers
  // would otherwise wait for.
  void wake_wanted(std::unique_lock<std::mutex>& lock) {
    const std::size_t count = std::exchange(wake_count_, 0);
    lock.unlock();
    if (count > 0) pool_->wake(count);
  }

  // Asks the helpers held back by the bound again once there is room for
  // many folders (resume_bytes_read_ahead). With the lock held.
  void resume_if_room() {
    if (!held_back_ || ahead_bytes_ > resume_bytes_read_ahead) return;
    held_back_ = false;
    ask_for_help(waiting_.size());
  }

  // Reads a waiting reading: entered and left with lock held, unlocked while
  // the file system is read.
  void read(const ReadingPtr& reading, std::unique_lock<std::mutex>& lock) {
    reading->state = Reading<Folder>::State::reading;
    ++in_flight_;
    std::shared_ptr<Folder> parent_folder = borrow_parent_folder(*reading, lock);

    wake_wanted(lock);
    const Folder& parent = parent_folder ? *parent_folder : reading->outer_folder;
    auto [result, folder] =
        read_folder(fs_, parent, reading->name, reading->path, reading->depth, max_depth_,
                    [&](const Folder& from, fsaccess::NativePathView name,
                        fsaccess::NativePathView path) { return open_listing(from, name, path); });
    reading->own_form = folder.detached();
    // Closed before the lock is taken again, since a close is a system call
    // that the visit and the other helpers would wait for: the borrowed
    // folder (this may be its last reader), and the folder itself when it
    // has no subfolder to keep it for. What the reading found is made ready
    // here too, as the allocations it takes would keep the others waiting.
    parent_folder.reset();
    Found prepared = prepare(reading, result, std::move(folder));
    lock.lock();
    if (reading->dropped || closing_) {
      // Nothing of it is wanted: its bytes stop counting, and what was made
      // ready goes without the lock (the reading stays in flight meanwhile,
      // which keeps this read-ahead alive).
      ahead_bytes_ -= reading->counted_bytes;
      reading->counted_bytes = 0;
      lock.unlock();
      prepared = Found();
      lock.lock();
    }
    --in_flight_;
    reading->result = std::move(result);
    reading->state = Reading<Folder>::State::done;
    if (!reading->dropped && !closing_) found(reading, std::move(prepared));
    if (closing_ || visit_waiting_ > 0) done_.notify_all();
  }

  // The parent's folder, to open the reading's listing and test its
  // folder relative to; held again by path when it was let go. Counts the
  // subfolder as settled for its parent.
  std::shared_ptr<Folder> borrow_parent_folder(Reading<Folder>& reading,
                                               std::unique_lock<std::mutex>& lock) {
    auto parent = reading.parent.lock();
    if (!parent) return nullptr;
    std::shared_ptr<Folder> folder = parent->folder;
    const bool more_to_come = parent->subfolders_settled + 1 < parent->subfolders.size();
    // Once the visit has taken the parent, its path is gone, and what is
    // left of its subfolders opens by their own paths.
    if (!folder && more_to_come && !parent->path.empty()) {
      // Held again for this subfolder and those after it.
      const fsaccess::NativePath path = parent->path;
      lock.unlock();
      auto opened = fs_.open_folder(path);
      lock.lock();
      if (opened && opened->held() && !closing_ && !parent->dropped) {
        if (!parent->folder) keep(*parent, std::make_shared<Folder>(std::move(*opened)));
        folder = parent->folder;
      }
    }
    settle_subfolder(*parent);
    return folder;
  }

  // One more of parent's subfolders no longer needs its folder.
  void settle_subfolder(Reading<Folder>& parent) {
    if (++parent.subfolders_settled == parent.subfolders.size()) let_go(parent);
  }

  // Opens a listing relative to from; with no descriptor left, lets go of
  // every folder held for the visit and asks again: by path, or through from
  // once more where it holds nothing (it may still name the entry exactly).
  [[nodiscard]] auto open_listing(const Folder& from, fsaccess::NativePathView name,
                                  fsaccess::NativePathView path) {
    auto listing = fs_.open_listing(from, name, path, fsaccess::ListingDetail::kinds_only);
    if (listing || !fsaccess::is_out_of_descriptors(listing.error())) return listing;
    {
      std::lock_guard lock(mutex_);
      while (!held_.empty()) let_go(*held_.oldest());
    }
    if (!from.held())
      return fs_.open_listing(from, name, path, fsaccess::ListingDetail::kinds_only);
    return fs_.open_listing(path, fsaccess::ListingDetail::kinds_only);
  }

  // What a reading found, made ready for found() by its reader before it
  // takes the lock: the readings of its subfolders, and its folder.
  struct Found {
    // One for each of the result's subfolders; none for one not read ahead.
    std::vector<ReadingPtr> subfolders;
    std::size_t to_read = 0;              // the readings among them
    std::size_t subfolder_bytes = 0;      // theirs, for the bound
    std::shared_ptr<Folder> kept_folder;  // kept for them
  };

  // Without the lock: the reading's inputs are fixed, result is still the
  // reader's own, and the readings above it are done, their own type tests
  // never written again.
  Found prepare(const ReadingPtr& reading, const FolderReading& result, Folder folder) {
    Found prepared;
    if (result.subfolders.empty()) return prepared;
    const auto nearby = nearby_folders(result.own, reading->parent);
    prepared.subfolders.resize(result.subfolders.size());
    for (const ReadEntry& entry : result.entries) {
      if (!entry.second_directory || looks_like_any(result.subfolders[entry.subfolder], nearby))
        continue;
      ReadingPtr subfolder = new_subfolder_reading(reading, result, entry, {});
      prepared.subfolder_bytes += subfolder->counted_bytes;
      prepared.subfolders[entry.subfolder] = std::move(subfolder);
      ++prepared.to_read;
    }
    if (folder.worth_keeping()) prepared.kept_folder = std::make_shared<Folder>(std::move(folder));
    return prepared;
  }

  // A reading is done and wanted: its bytes count as read ahead, and its
  // subfolders wait to be read, the first on top, its folder kept for them.
  void found(const ReadingPtr& reading, Found prepared) {
    const std::size_t bytes = reading->result.bytes();
    reading->counted_bytes += bytes;
    ahead_bytes_ += bytes + prepared.subfolder_bytes;
    if (prepared.subfolders.empty()) return;
    reading->subfolders = std::move(prepared.subfolders);
    if (prepared.kept_folder) keep(*reading, std::move(prepared.kept_folder));
    std::size_t to_read = prepared.to_read;
    if (!pool_ || to_read == 0) return;
    for (const ReadingPtr& subfolder : reading->subfolders) {
      if (!subfolder) continue;
      // The visit's next is left to the visit.
      if (visits_next(*subfolder)) --to_read;
      waiting_.push_back({subfolder->rank.first, subfolder->depth, subfolder});
      std::push_heap(waiting_.begin(), waiting_.end(), Waiting::later);
    }
    if (to_read > 0) ask_for_help(to_read);
  }

  // A waiting reading of the subfolder that is parent's entry, counted as
  // read ahead; at path, or at its entry path below parent's when path is empty.
  ReadingPtr subfolder_reading(const ReadingPtr& parent, const ReadEntry& entry,
                               fsaccess::NativePathView path) {
    ReadingPtr subfolder = new_subfolder_reading(parent, parent->result, entry, path);
    ahead_bytes_ += subfolder->counted_bytes;
    return subfolder;
  }

  // The same, not counted yet, for parent whose result is result.
  static ReadingPtr new_subfolder_reading(const ReadingPtr& parent, const FolderReading& result,
                                          const ReadEntry& entry, fsaccess::NativePathView path) {
    auto subfolder = std::make_shared<Reading<Folder>>();
    subfolder->parent = parent;
    subfolder->name.assign(result.name(entry));
    if (path.empty())
      fsaccess::entry_path_into(subfolder->path, parent->path, subfolder->name);
    else
      subfolder->path.assign(path);
    subfolder->depth = parent->depth + 1;
    subfolder->rank = parent->rank.share(entry.subfolder, result.subfolders.size());
    subfolder->index = entry.subfolder;
    subfolder->counted_bytes =
        sizeof(Reading<Folder>) + (subfolder->path.size() + subfolder->name.size()) *
                                      sizeof(fsaccess::NativePath::value_type);
    return subfolder;
  }

  // What the reading and the nearest readings above it were found to be.
  struct Nearby {
    std::array<fsaccess::EntryMetadata, read_ahead_cycle_levels> folders;
    std::size_t count = 0;

    [[nodiscard]] auto begin() const noexcept { return folders.begin(); }
    [[nodiscard]] auto end() const noexcept {
      return folders.begin() + static_cast<std::ptrdiff_t>(count);
    }
  };
  static Nearby nearby_folders(const fsaccess::EntryMetadata& own,
                               const std::weak_ptr<Reading<Folder>>& parent) {
    Nearby nearby;
    nearby.folders[nearby.count++] = own;
    auto above = parent.lock();
    for (std::size_t level = 1; above && level < read_ahead_cycle_levels; ++level) {
      nearby.folders[nearby.count++] = above->result.own;
      above = above->parent.lock();
    }
    return nearby;
  }

  static bool looks_like_any(const fsaccess::EntryMetadata& tested, const Nearby& nearby) {
    for (const fsaccess::EntryMetadata& folder : nearby) {
      if (tested.identity.known && folder.identity.known) {
        if (tested.identity == folder.identity) return true;
      } else if (tested.times.known() && tested.times == folder.times) {
        return true;
      }
    }
    return false;
  }

  // A held folder counts against the budget; one that holds nothing does not.
  void keep(Reading<Folder>& reading, std::shared_ptr<Folder> folder) {
    const bool held = folder->held();
    if (held && held_.full()) let_go(*held_.oldest());
    reading.folder = std::move(folder);
    if (held) held_.hold(&reading);
  }

  // Readers that borrowed the folder keep it open until they are done.
  void let_go(Reading<Folder>& reading) {
    reading.folder.reset();
    held_.release(&reading);
  }

  // Drops a reading and everything below it, one at a time, so that a deep
  // subtree is no deep recursion. One being read is marked, and its reader
  // drops it when done. What it lets go of goes to released_, for the visit
  // to destroy once it has let go of the lock: freeing a reading's memory and
  // closing its folder would otherwise keep the helpers waiting.
  void drop(ReadingPtr reading) {
    std::vector<ReadingPtr>& doomed = released_.to_drop;
    doomed.push_back(std::move(reading));
    while (!doomed.empty()) {
      ReadingPtr next = std::move(doomed.back());
      doomed.pop_back();
      if (!next) continue;
      next->dropped = true;
      if (next->state == Reading<Folder>::State::reading) continue;
      ahead_bytes_ -= next->counted_bytes;
      next->counted_bytes = 0;
      held_.release(next.get());
      released_.folders.push_back(std::move(next->folder));
      for (ReadingPtr& subfolder : next->subfolders) doomed.push_back(std::move(subfolder));
      released_.readings.push_back(std::move(next));
    }
  }

  // Drops the readings that the visit has finished with. With the lock held.
  void drop_finished() {
    for (ReadingPtr& reading : finished_) drop(std::move(reading));
    finished_.clear();
  }

  // What drop() let go of, on the visit's thread alone (only the visit drops).
  // Cleared without the lock; the vectors keep their room for the next time.
  struct Released {
    std::vector<ReadingPtr> to_drop;
    std::vector<ReadingPtr> readings;
    std::vector<std::shared_ptr<Folder>> folders;

    void clear() noexcept {
      folders.clear();
      readings.clear();
    }
  };
  Released released_;

  const FS& fs_;
  ReadAheadPool* pool_;
  std::uint64_t max_depth_;
  std::mutex mutex_;
  std::condition_variable done_;
  // A reading waiting to be read, kept with its place in the visit's order so
  // that the heap is ordered by values that never change; one that started
  // or was dropped meanwhile is passed over when it comes to the top.
  struct Waiting {
    ReadingRank rank;
    std::uint64_t depth;
    std::weak_ptr<Reading<Folder>> reading;

    // The heap's top is the reading the visit enters first.
    static bool later(const Waiting& a, const Waiting& b) noexcept {
      return a.rank != b.rank ? a.rank > b.rank : a.depth > b.depth;
    }
  };

  void pop_waiting() {
    std::pop_heap(waiting_.begin(), waiting_.end(), Waiting::later);
    waiting_.pop_back();
  }

  std::vector<Waiting> waiting_;  // a heap: the next to read at the front
  // The deepest reading the visit has taken and not finished: the folder it
  // is in. Set by the visit alone, also without the lock (see finish());
  // what it points to stays alive while a helper holding the lock looks at
  // it, since the visit drops a reading only with the lock held.
  std::atomic<const Reading<Folder>*> deepest_{nullptr};
  // Readings the visit has finished with and not dropped yet; the visit's alone.
  std::vector<ReadingPtr> finished_;
  std::size_t in_flight_ = 0;
  std::size_t visit_waiting_ = 0;
  std::size_t ahead_bytes_ = 0;
  fsaccess::HeldFolderBudget<Reading<Folder>*> held_;
  bool closing_ = false;
  // Folders wait to be read, but the bound stopped the helpers or kept them
  // asleep.
  bool held_back_ = false;
  std::size_t wake_count_ = 0;  // helpers asked for, to wake once the lock is let go
};

}  // namespace scanner
