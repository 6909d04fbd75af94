#pragma once
// The per-subfolder results of a run: key text -> total, in a hash table seeded
// once per process from the system's random source, so the order of iteration
// differs from run to run.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "sizes/siphash.hpp"

namespace sizes {

class SubfolderTotals {
 public:
  // Draws the seed from the system's random source (fatal on failure).
  SubfolderTotals();
  explicit SubfolderTotals(const SipKey& seed);

  // A key already present keeps its stored text and takes the new total.
  void insert(std::string key, std::uint64_t total);

  std::size_t size() const { return map_.size(); }

  // Hands every entry to sink in the table's order, releasing each one as it goes.
  template <class Sink>
  void consume(Sink&& sink) {
    while (!map_.empty()) {
      auto node = map_.extract(map_.begin());
      sink(std::move(node.key()), node.mapped());
    }
  }

 private:
  struct Hasher {
    SipKey key;
    std::size_t operator()(const std::string& text) const { return siphash24(key, text); }
  };
  std::unordered_map<std::string, std::uint64_t, Hasher> map_;
};

}  // namespace sizes
