#pragma once
// The helper threads of a scan, shared by every visit of every worker. A
// visit that reads ahead (read_ahead.hpp) joins the pool while it runs; an
// idle helper takes a folder to read from the visits that have one, in turn,
// and sleeps when none has. Helpers only read the file system: they never
// send a record, queue a WorkItem or decide anything for a visit.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "common/thread.hpp"

namespace scanner {

namespace detail {

// A visit's side of the pool, called with the pool's lock held.
class ReadAheadSource {
 public:
  // Whether a folder may be read for this visit now.
  [[nodiscard]] virtual bool has_work() = 0;
  // Reads one folder. Entered and left with lock held; unlocks it while
  // the file system is read.
  virtual void read_one(std::unique_lock<std::mutex>& lock) = 0;

 protected:
  ~ReadAheadSource() = default;
};

}  // namespace detail

class ReadAheadPool {
 public:
  // Starts helper_count helpers. Fatal when a thread cannot be started.
  explicit ReadAheadPool(unsigned helper_count);
  // Stops the helpers once each has finished what it reads and waits for
  // them. Every visit must have left the pool before.
  ~ReadAheadPool();
  ReadAheadPool(const ReadAheadPool&) = delete;
  ReadAheadPool& operator=(const ReadAheadPool&) = delete;

  [[nodiscard]] unsigned helper_count() const noexcept { return helper_count_; }

  // The lock that guards the pool and the read-ahead state of every visit in it.
  [[nodiscard]] std::mutex& mutex() noexcept { return mutex_; }

  // A visit joins or leaves; with the lock held.
  void join(detail::ReadAheadSource& source);
  void leave(detail::ReadAheadSource& source);

  // Wakes up to count sleeping helpers: that many folders may be read now.
  // With the lock held.
  void wake(std::size_t count);

 private:
  void help();

  unsigned helper_count_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::vector<detail::ReadAheadSource*> sources_;
  std::size_t next_source_ = 0;  // where the next search for work starts
  std::size_t sleeping_ = 0;     // helpers waiting for work
  bool stopping_ = false;
  std::vector<common::Thread> helpers_;
};

}  // namespace scanner
