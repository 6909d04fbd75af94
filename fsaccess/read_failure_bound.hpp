#pragma once
// A listing whose reads keep failing would never reach its end. Its readers
// treat it as finished after a fixed number of failed reads in a row: enough
// for a listing that recovers from a passing fault to be read on, few enough
// that a broken one costs little time and memory.
#include <cstddef>

#include "fsaccess/listing.hpp"

namespace fsaccess {

inline constexpr std::size_t max_consecutive_read_failures = 64;

// Counts the failed reads in a row of one listing.
class ReadFailureBound {
 public:
  // Takes the kind of the step just read; true when it is a failed read that
  // reaches the bound, after which the listing counts as finished.
  [[nodiscard]] bool reached_after(ListingStepKind kind) noexcept {
    if (kind != ListingStepKind::read_failure) {
      failures_in_a_row_ = 0;
      return false;
    }
    return ++failures_in_a_row_ == max_consecutive_read_failures;
  }

 private:
  std::size_t failures_in_a_row_ = 0;
};

}  // namespace fsaccess
