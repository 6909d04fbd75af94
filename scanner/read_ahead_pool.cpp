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

void ReadAheadPool::join(detail::ReadAheadSource& source) {
  std::lock_guard lock(mutex_);
  sources_.push_back(&source);
  refresh();
}

void ReadAheadPool::leave(detail::ReadAheadSource& source) {
  std::unique_lock lock(mutex_);
  sources_.erase(std::find(sources_.begin(), sources_.end(), &source));
  next_source_ = 0;
  refresh();
  left_.wait(lock, [&] { return source.helpers_inside_ == 0; });
  // One visit fewer at work leaves room for one more helper.
  wake_locked(1);
}

void ReadAheadPool::wake(std::size_t count) {
  // Most calls find no helper to wake, and need not wait for the lock to see it.
  if (!wakeable_.load()) return;
  std::lock_guard lock(mutex_);
  wake_locked(count);
}

std::size_t ReadAheadPool::room() const noexcept {
  const std::size_t at_work = busy_ + sources_.size();
  return at_work < helper_count_ ? helper_count_ - at_work : 0;
}

// Only sleeping helpers are woken: one that is reading looks for work again
// by itself when it is done.
void ReadAheadPool::wake_locked(std::size_t count) {
  count = std::min({count, room(), sleeping_});
  if (count == 0) return;
  if (count == sleeping_) {
    work_.notify_all();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) work_.notify_one();
}

void ReadAheadPool::refresh() noexcept { wakeable_.store(sleeping_ > 0 && room() > 0); }

detail::ReadAheadSource* ReadAheadPool::pick() {
  if (room() == 0) return nullptr;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const std::size_t at = (next_source_ + i) % sources_.size();
    if (sources_[at]->wants_help_.load()) {
      // The same visit first next time: its next folder is likely known.
      next_source_ = at;
      return sources_[at];
    }
  }
  return nullptr;
}

// Helpers wait on the pool's condition when no visit has work, or when the
// visits at work leave no room: they never spin.
void ReadAheadPool::help() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    detail::ReadAheadSource* found = pick();
    if (!found) {
      ++sleeping_;
      refresh();
      // Looked at once more now that a visit that asks for help sees a
      // helper to wake: one that asked in between is not missed.
      found = pick();
      if (!found) work_.wait(lock);
      --sleeping_;
      refresh();
      if (!found) continue;
    }
    ++found->helpers_inside_;
    ++busy_;
    refresh();
    lock.unlock();
    found->help_one();
    lock.lock();
    --busy_;
    refresh();
    if (--found->helpers_inside_ == 0) left_.notify_all();
  }
}

}  // namespace scanner
