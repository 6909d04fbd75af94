#pragma once
// The helper threads of a scan, shared by every visit of every worker. A
// visit that reads ahead (read_ahead.hpp) joins the pool while it runs; an
// idle helper takes a folder to read from the visits that have one, in turn,
// and sleeps when none has. Helpers only read the file system: they never
// send a record, queue a WorkItem or decide anything for a visit.
//
// The visits and the helpers at work together are at most as many as the
// pool has helpers: a visit reads for itself whatever no helper has started,
// so where every worker is busy in a visit of its own (deeper scans), the
// helpers stand back instead of adding a hand-over to every folder.
//
// Locking: the pool's lock guards the list of visits and the counts of
// helpers; each visit's read-ahead state has a lock of its own, so that
// visits on different workers never wait for each other. A helper never
// holds both: it picks a visit under the pool's lock and reads for it under
// the visit's. A visit asks the pool to wake helpers once it has let go of
// its own lock.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "common/thread.hpp"

namespace scanner {

class ReadAheadPool;

namespace detail {

// A visit's side of the pool.
class ReadAheadSource {
 public:
  // Reads folders for the visit while there are some to read, up to a few;
  // takes and releases the visit's own lock.
  virtual void help_one() = 0;

 protected:
  ~ReadAheadSource() = default;

  // A hint without the lock: whether help_one may find work. Set by the
  // visit when folders wait to be read, cleared by help_one when none does.
  std::atomic<bool> wants_help_{false};

 private:
  friend class scanner::ReadAheadPool;
  // Under the pool's lock.
  std::size_t helpers_inside_ = 0;  // in help_one now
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

  // A visit joins, or leaves once no helper reads for it any more. Without
  // the visit's own lock held.
  void join(detail::ReadAheadSource& source);
  void leave(detail::ReadAheadSource& source);

  // Wakes up to count sleeping helpers, as far as the visits at work leave
  // room for them: that many folders may be read now.
  void wake(std::size_t count);

 private:
  void help();
  [[nodiscard]] std::size_t room() const noexcept;  // helpers that may start, with the lock
  void wake_locked(std::size_t count);
  void refresh() noexcept;  // wakeable_ again, with the lock
  [[nodiscard]] detail::ReadAheadSource* pick();

  unsigned helper_count_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable left_;  // a helper came out of a visit that is leaving
  std::vector<detail::ReadAheadSource*> sources_;
  std::size_t next_source_ = 0;  // where the next search for work starts
  std::size_t sleeping_ = 0;     // helpers waiting for work
  std::size_t busy_ = 0;         // helpers reading for a visit
  bool stopping_ = false;
  // Whether a helper sleeps and the visits at work leave room for it: read
  // without the lock by wake(), written with it. A visit sets its wish for
  // help before it looks here, a helper this before it looks at the wishes
  // again (both in one total order), so a wish is never missed by both.
  std::atomic<bool> wakeable_{false};
  std::vector<common::Thread> helpers_;
};

}  // namespace scanner
