#pragma once
// The ProgressRecords of one visit: after each entry of its first pass, the
// share of its listing handled so far, sent when a whole second has passed on
// the visit's own clock since the visit began or since its last
// ProgressRecord. The clock is read once as the visit begins, before its
// folder is tested and listed (or waited for, when it was read ahead), so
// that the time until its entries are known counts towards the first
// second; then once per entry, and once after each ProgressRecord.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace scanner {

inline constexpr std::uint64_t progress_interval_ns = 1'000'000'000;

template <class Clock>
class ProgressThrottle {
 public:
  // The first reading of the clock.
  explicit ProgressThrottle(Clock& clock) : clock_(clock), last_progress_(clock.now_ns()) {}

  // The number of entries whose handling is counted.
  void set_entry_total(std::size_t entries) { entry_total_ = static_cast<double>(entries); }

  // Counts one handled entry. The progress value, computed for every entry
  // (the division first), when it is due to be sent: the caller sends it and
  // then calls sent().
  [[nodiscard]] std::optional<double> entry_handled() {
    handled_ += 1.0;
    const double progress = handled_ / entry_total_ * 100.0;
    if (clock_.now_ns() - last_progress_ >= progress_interval_ns) return progress;
    return std::nullopt;
  }

  // The next second is measured from the reading after a send.
  void sent() { last_progress_ = clock_.now_ns(); }

 private:
  Clock& clock_;
  std::uint64_t last_progress_;
  double entry_total_ = 0.0;
  double handled_ = 0.0;
};

}  // namespace scanner
