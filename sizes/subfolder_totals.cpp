#include "sizes/subfolder_totals.hpp"

#include "common/random.hpp"

namespace sizes {

SubfolderTotals::SubfolderTotals() : SubfolderTotals(common::random_seed()) {}

SubfolderTotals::SubfolderTotals(const SipKey& seed) : map_(0, Hasher{seed}) {}

void SubfolderTotals::insert(std::string key, std::uint64_t total) {
  auto [position, inserted] = map_.try_emplace(std::move(key), total);
  if (!inserted) position->second = total;
}

}  // namespace sizes
