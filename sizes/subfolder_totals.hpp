#pragma once
// The per-subfolder results of a run: key text -> total, in a hash table seeded
// once per process from the system's random source, so the order of iteration
// differs from run to run; and the collection that fills it, one walk for each
// immediate subfolder of a folder.
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/os_error.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/native_path.hpp"
#include "sizes/siphash.hpp"
#include "sizes/tree_total.hpp"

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

// Why the folder's own listing ended a collection. Unlike a walk, which passes
// over what it cannot read, the folder's listing must be read whole.
enum class FolderListingStage { open, read };
struct FolderListingFailure {
  FolderListingStage stage;
  common::OsError error;
};

// Inserts into totals the tree total of every entry of the folder's listing
// that is a directory by a fresh query following links (the listing's own
// record plays no part: a link to a directory counts, a dangling link does
// not), keyed by the text of its entry path, in listing order. Returns the
// failure that stopped it; what was inserted until then stays. The listing
// stays open during the walks, and its entries are tested relative to it.
template <fsaccess::FileSystem FS>
[[nodiscard]] std::expected<void, FolderListingFailure> collect_subfolder_totals(
    const FS& file_system, fsaccess::NativePathView folder, SubfolderTotals& totals) {
  auto listing = file_system.open_listing(folder, fsaccess::ListingDetail::full);
  if (!listing)
    return std::unexpected(FolderListingFailure{FolderListingStage::open, listing.error()});
  fsaccess::ListingRecord record;
  fsaccess::NativePath subfolder;
  while (true) {
    const auto step = listing->next(record);
    if (step.kind == fsaccess::ListingStepKind::end) return {};
    if (step.kind == fsaccess::ListingStepKind::read_failure)
      return std::unexpected(FolderListingFailure{FolderListingStage::read, step.error});
    fsaccess::entry_path_into(subfolder, folder, record.name);
    if (!fsaccess::is_directory(file_system, listing->folder(), record.name, subfolder)) continue;
    const auto total = tree_total(file_system, listing->folder(), record.name, subfolder);
    totals.insert(fsaccess::path_text(subfolder), total);
  }
}

}  // namespace sizes
