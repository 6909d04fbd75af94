#pragma once
// The identities and time stamps of the directories on a visit's chain of
// descent, so that the cycle check tells whether a directory may be on the
// chain in constant time, however deep the chain is. A mark counts once for
// each directory that carries it: it is added when the visit learns it and
// taken away when that directory leaves the chain. Unknown identities and
// stamps are never kept, and match nothing.
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "fsaccess/entry_metadata.hpp"

namespace scanner {

namespace detail {

// Mixes two words into one hash: the multiplier spreads the first word over
// every bit, so that pairs that differ in either word land apart.
constexpr std::size_t hash_words(std::uint64_t first, std::uint64_t second) {
  return static_cast<std::size_t>((first * 0x9e3779b97f4a7c15u) ^ second);
}

struct IdentityHash {
  std::size_t operator()(const fsaccess::FileIdentity& identity) const {
    return hash_words(identity.volume, identity.file);
  }
};

struct TimesHash {
  std::size_t operator()(const fsaccess::FileTimes& times) const {
    return hash_words(times.creation, times.last_write);
  }
};

// The known keys of a chain's directories, each as often as it was added.
template <class Key, class Hash>
class KnownKeys {
 public:
  void add(const Key& key) {
    if (key_known(key)) keys_.insert(key);
  }
  // Takes away one of the key's adds; a key never added is left alone.
  void remove(const Key& key) {
    if (!key_known(key)) return;
    if (auto found = keys_.find(key); found != keys_.end()) keys_.erase(found);
  }
  [[nodiscard]] bool contains(const Key& key) const {
    return key_known(key) && keys_.contains(key);
  }

 private:
  static bool key_known(const fsaccess::FileIdentity& identity) { return identity.known; }
  static bool key_known(const fsaccess::FileTimes& times) { return times.known(); }

  std::unordered_multiset<Key, Hash> keys_;
};

}  // namespace detail

struct ChainMarks {
  detail::KnownKeys<fsaccess::FileIdentity, detail::IdentityHash> identities;
  detail::KnownKeys<fsaccess::FileTimes, detail::TimesHash> times;
};

}  // namespace scanner
