#include "scanner/read_ahead_pool.hpp"

#include <algorithm>
#include <utility>

#include "common/fatal.hpp"

namespace scanner {

ReadAheadPool::ReadAheadPool(unsigned helper_count) : helper_count_(helper_count) {
  helpers_.reserve(helper_count);
  for (unsigned i = 0; i < helper_count; ++i) {
    auto helper = common::Thread::spawn(common::worker_stack_bytes, [this] { help(); });
    if (!helper) {
      // The helpers already started must not outlive the pool they use.
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      work_.notify_all();
      for (common::Thread& started : helpers_) (void)started.join();
      common::fail_os("failed to spawn thread", helper.error());
    }
    helpers_.push_back(std::move(*helper));
  }
}

ReadAheadPool::~ReadAheadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (common::Thread& helper : helpers_) (void)helper.join();
}

void ReadAheadPool::join(detail::ReadAheadSource& source) { sources_.push_back(&source); }

void ReadAheadPool::leave(detail::ReadAheadSource& source) {
  sources_.erase(std::find(sources_.begin(), sources_.end(), &source));
  next_source_ = 0;
}

// Only sleeping helpers are woken: one that is reading looks for work again
// by itself when it is done.
void ReadAheadPool::wake(std::size_t count) {
  if (count >= sleeping_) {
    if (sleeping_ > 0) work_.notify_all();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) work_.notify_one();
}

// Helpers wait on the lock's condition when no visit has work: they never spin.
void ReadAheadPool::help() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    detail::ReadAheadSource* found = nullptr;
    for (std::size_t i = 0; i < sources_.size() && !found; ++i) {
      const std::size_t at = (next_source_ + i) % sources_.size();
      if (sources_[at]->has_work()) {
        found = sources_[at];
        next_source_ = (at + 1) % sources_.size();
      }
    }
    if (found) {
      found->read_one(lock);
    } else {
      ++sleeping_;
      work_.wait(lock);
      --sleeping_;
    }
  }
}

}  // namespace scanner
