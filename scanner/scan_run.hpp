#pragma once
// A whole scan: the root WorkItem, a pool of workers that visit WorkItems
// until they find the queue empty, a monitor that waits for the workers and
// sends the closing CompleteRecord, and the output loop on the calling thread
// that prints every record line until the channel closes.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "common/os_error.hpp"
#include "common/streams.hpp"
#include "common/thread.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/native_path.hpp"
#include "scanner/read_ahead_pool.hpp"
#include "scanner/record_channel.hpp"
#include "scanner/records.hpp"
#include "scanner/visit.hpp"
#include "scanner/work_queue.hpp"

namespace scanner {

// What a run scans, with how many workers, and with how many helpers that
// read the file system ahead of the workers' visits (none: each visit reads
// for itself).
struct ScanSettings {
  fsaccess::NativePath root;  // used exactly as given
  std::uint64_t max_depth = 0;
  unsigned worker_count = 1;
  unsigned helper_count = 0;
};

namespace detail {

// What one worker owns. The holds stay in the thread's body, which the thread
// destroys as it ends, after the report of a fatal failure: the sender of a
// thread that fails is released only once its report is written, so the
// channel cannot close, and the run end, before the report is out.
template <fsaccess::FileSystem FS, class Clock>
struct WorkerHolds {
  FS file_system;
  Clock clock;
  RecordSender sender;
  std::shared_ptr<WorkQueue<typename FS::FolderType>> queue;
  std::shared_ptr<PendingCount> pending;
  std::uint64_t max_depth;
  common::Stream* errors;
  // Let go before the sender, so that the run's end, which waits for the
  // channel to close, finds only its own hold on the pool.
  std::shared_ptr<ReadAheadPool> read_ahead;
};

template <fsaccess::FileSystem FS, class Clock>
void work(WorkerHolds<FS, Clock>& holds) {
  VisitTargets<typename FS::FolderType> targets{holds.sender, *holds.queue, *holds.pending,
                                                *holds.errors};
  // A worker never waits for work: an empty queue means it is done, since any
  // worker still visiting looks at the queue again after its visit returns.
  while (auto item = holds.queue->take()) {
    const fsaccess::NativePath path = item->path;
    auto visited = visit_directory(holds.file_system, holds.clock, std::move(*item),
                                   holds.max_depth, targets, holds.read_ahead.get());
    // The visit itself has reported every folder below that it could not list.
    if (!visited) holds.errors->write(visit_error_line(path, visited.error()));
    // Counted down whatever the visit returned; the one that reaches 0 ends the
    // scan. This first CompleteRecord says that every visit has returned and
    // every record of every visit is in the channel before it. A worker that
    // stops by a fatal failure never counts its item down, so after one no
    // worker sends it: its absence tells a reader that the scan is incomplete.
    if (holds.pending->fetch_sub(1) == 1) holds.sender.send(record_text(CompleteRecord{}));
  }
}

// Kept in the thread's body like WorkerHolds.
struct MonitorHolds {
  std::vector<common::Thread> workers;  // in start order
  RecordSender sender;
};

// The second CompleteRecord says that every worker has ended, so nothing more
// can follow it: a normal run ends with both, in that order. A worker that
// stopped by a fatal failure (its report already written) stops the monitor
// too, and the second record is missing as well. The run itself still ends
// with status 0: the fatal failure was that thread's, which stops only
// itself; the main thread ends normally once the channel closes, after
// printing everything the other workers sent, and a reader learns of the
// failure from the report and the missing records, not from the status.
// Every worker is waited for all the same, so that no thread of the run is
// still ending when the process ends (Wine has been seen to crash in the C
// library's cleanup of such a thread).
inline void monitor(MonitorHolds& holds) {
  bool every_worker_ended_normally = true;
  for (common::Thread& worker : holds.workers) {
    if (worker.join() == common::ThreadEnd::fatal) every_worker_ended_normally = false;
  }
  if (!every_worker_ended_normally)
    common::fail("a worker thread stopped by a fatal failure; the scan is incomplete");
  holds.sender.send(record_text(CompleteRecord{}));
}

}  // namespace detail

// Runs the scan and returns once every record has been written to output and
// every thread it started has ended.
// Error lines of failed visits go to errors. Fatal (on this thread) when a
// thread cannot be started or output fails. Each worker holds its own copy of
// the file system and of the clock.
template <fsaccess::FileSystem FS, class Clock>
  requires std::copy_constructible<FS>
void run_scan(const FS& file_system, const Clock& clock, ScanSettings settings,
              common::Stream& output, common::Stream& errors) {
  RecordChannel channel;
  using Folder = typename FS::FolderType;
  auto queue = std::make_shared<WorkQueue<Folder>>();
  queue->push(WorkItem<Folder>{.path = std::move(settings.root), .depth = 0});
  auto pending = std::make_shared<PendingCount>(1);
  // One pool for every worker, so that deeper scans, which keep every worker
  // busy, do not multiply the threads that wait on the file system.
  std::shared_ptr<ReadAheadPool> read_ahead;
  if (settings.helper_count > 0)
    read_ahead = std::make_shared<ReadAheadPool>(settings.helper_count);

  std::vector<common::Thread> workers;
  workers.reserve(settings.worker_count);
  for (unsigned i = 0; i < settings.worker_count; ++i) {
    detail::WorkerHolds<FS, Clock> holds{file_system, clock,     channel.sender,
                                         queue,       pending,   settings.max_depth,
                                         &errors,     read_ahead};
    auto worker = common::Thread::spawn(
        common::worker_stack_bytes, [holds = std::move(holds)]() mutable { detail::work(holds); });
    if (!worker) common::fail_os("failed to spawn thread", worker.error());
    workers.push_back(std::move(*worker));
  }

  // The monitor takes the first sender: from here on only the threads hold
  // senders, so the channel closes when the last of them lets go.
  detail::MonitorHolds monitor_holds{std::move(workers), std::move(channel.sender)};
  auto monitor = common::Thread::spawn(
      common::worker_stack_bytes,
      [holds = std::move(monitor_holds)]() mutable { detail::monitor(holds); });
  if (!monitor) common::fail_os("failed to spawn thread", monitor.error());

  // Whatever has piled up goes out in one write; a lone line goes out at once.
  std::vector<std::string> batch;
  while (channel.receiver.receive_all(batch)) output.write_lines(batch);
  // The channel closes as the monitor lets go of its sender, at its very end:
  // this wait is short, and no thread of the run outlives the scan. Its end
  // state says nothing new: a failure has been reported by the monitor itself.
  (void)monitor->join();
}

}  // namespace scanner
