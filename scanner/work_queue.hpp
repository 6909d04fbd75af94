#pragma once
// The directories waiting to be visited, shared by the main thread and the
// workers, and the count of those queued or being visited.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "common/fatal.hpp"
#include "fsaccess/native_path.hpp"

namespace scanner {

// A directory waiting for a worker's visit; the root has depth 0. One that a
// visit queued is the entry named by the last name_length units of its path
// in the folder parent, which holds nothing but asks about its entries as the
// folder that listed it did (on Windows, in that folder's exact form where it
// has one), so that the item's own visit reaches the very folder that was
// listed. The root, as it was given, has neither: it is asked for by its path.
template <class Folder>
struct WorkItem {
  fsaccess::NativePath path;
  std::uint64_t depth = 0;
  Folder parent{};
  std::size_t name_length = 0;
};

// WorkItems queued or being visited. A visit raises it before it appends; a
// worker lowers it after the visit of its item has returned, so it can reach 0
// only once no visit runs and nothing is queued.
using PendingCount = std::atomic<std::uint64_t>;

// First in, first out, without a capacity limit. The lock is held for one
// append or one take only. A thread that fails while holding it leaves the
// queue broken: the items may be half-changed, so every later use is fatal.
template <class Folder>
class WorkQueue {
 public:
  // Runs change on the items under the lock; an exception escaping it breaks
  // the queue. Fatal when the queue is already broken.
  template <class Change>
  decltype(auto) with_items(Change&& change) {
    std::lock_guard lock(mutex_);
    if (broken_) common::fail("the work queue's lock is broken: a thread failed while holding it");
    try {
      return std::forward<Change>(change)(items_);
    } catch (...) {
      broken_ = true;
      throw;
    }
  }

  // Appends at the back.
  void push(WorkItem<Folder> item) {
    with_items([&](std::deque<WorkItem<Folder>>& items) { items.push_back(std::move(item)); });
  }

  // Takes the front item, or nothing when the queue is empty.
  std::optional<WorkItem<Folder>> take() {
    return with_items([](std::deque<WorkItem<Folder>>& items) -> std::optional<WorkItem<Folder>> {
      if (items.empty()) return std::nullopt;
      WorkItem<Folder> item = std::move(items.front());
      items.pop_front();
      return item;
    });
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
  std::deque<WorkItem<Folder>> items_;
};

}  // namespace scanner
