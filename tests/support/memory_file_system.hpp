#pragma once
// An in-memory fsaccess::FileSystem, for handing to the walk and the visit in
// tests. It produces what a real disk here cannot: junctions, reparse tags
// without the name-surrogate bit, listings that fail to open, reads that fail
// in the middle of a listing or forever, and queries that fail. It counts
// open listings and queries. Thread-safe.
//
// Its failures are Windows error codes on every host, and say so
// (ErrorDomain::windows). It answers as Windows does, down to the codes: a
// missing folder on the way is ERROR_PATH_NOT_FOUND where the missing entry
// itself is ERROR_FILE_NOT_FOUND, and a listing of a file is ERROR_DIRECTORY,
// distinctions that errno does not draw; speaking the host's codes it would
// give on POSIX answers that no POSIX system gives, and the numbers a test
// sees would change with the host. Marked as Windows codes, they cannot pass
// for a host code of the same number (5 is EIO and 24 EMFILE on Linux),
// and os_error_text names them as Windows codes rather than reading them in
// the host's table. Failures that a test hands in (fail_listing, fail_reads,
// fail_query) come back as given; memory_error makes one of this kind.
//
// query_path_attributes behaves as on Windows: an entry that is no reparse
// point is answered from its own attributes, without identity and without
// opening it; anything else takes the full query, which opens the entry.
// entries_opened() counts the queries that would open an entry there. Every
// answer carries time stamps, unique to each entry unless set with set_times.
//
// Listings opened with ListingDetail::kinds_only give regular files that are
// not reparse points without their size (size 0, size_known false), as a
// POSIX listing gives the files whose kind the directory read tells; every
// other record keeps its size.
//
// Folders are held by entry, as POSIX holds them by descriptor: the queries
// for an entry of a held folder look the name up in that folder wherever it
// has been moved since (rename), and a default folder asks by path.
// held_folders() counts the folders held, those of open listings included, as
// descriptors would be.
//
// Paths are native paths; "/" and "\" both separate components and empty
// components are ignored, so "/m/a" and "/m\a" name the same entry. Build trees
// under a root such as "/m": the entry path rule then gives "/m/a" on POSIX and
// "/m\a" on Windows, and both resolve here.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"

namespace testing_support {

using common::OsError;
using fsaccess::EntryMetadata;
using fsaccess::Links;
using fsaccess::ListingDetail;
using fsaccess::ListingRecord;
using fsaccess::ListingStep;
using fsaccess::ListingStepKind;
using fsaccess::NativePath;
using fsaccess::NativePathView;

// A failure as the in-memory file system gives it: a Windows code.
constexpr OsError memory_error(std::uint32_t code) {
  return OsError{code, common::ErrorDomain::windows};
}

// The codes it reports of itself.
inline constexpr OsError memory_not_found = memory_error(2);          // ERROR_FILE_NOT_FOUND
inline constexpr OsError memory_path_not_found = memory_error(3);     // ERROR_PATH_NOT_FOUND
inline constexpr OsError memory_access_denied = memory_error(5);      // ERROR_ACCESS_DENIED
inline constexpr OsError memory_not_a_directory = memory_error(267);  // ERROR_DIRECTORY
inline constexpr OsError memory_link_loop = memory_error(1921);       // ERROR_CANT_RESOLVE_FILENAME

// A native path from ASCII/UTF-8 text.
inline NativePath native(std::string_view text) { return fsaccess::native_path_from_utf8(text); }

inline constexpr std::size_t forever = std::numeric_limits<std::size_t>::max();

class MemoryFileSystem {
 public:
  class Listing;
  class Folder;
  using ListingType = Listing;
  using FolderType = Folder;

  MemoryFileSystem() : state_(std::make_shared<State>()) {}

  // --- building the tree (parents are created as plain directories) ---

  void add_directory(std::string_view path) { add(path, directory_metadata()); }
  void add_file(std::string_view path, std::uint64_t size) { add(path, file_metadata(size)); }

  // Any metadata, e.g. a directory or file whose reparse tag lacks the
  // name-surrogate bit. Entries with the directory bit can hold children.
  void add_entry(std::string_view path, EntryMetadata metadata) { add(path, metadata); }

  // A symbolic link (or, with tag reparse_tag_mount_point, a junction) to target.
  // directory_bit: whether the listing shows the directory bit on the link.
  void add_link(std::string_view path, std::string_view target, bool directory_bit,
                std::uint64_t own_size = 0, std::uint32_t tag = fsaccess::reparse_tag_symlink) {
    EntryMetadata m;
    m.attributes =
        fsaccess::attribute_reparse_point | (directory_bit ? fsaccess::attribute_directory : 0u);
    m.reparse_tag = tag;
    m.size = own_size;
    Node& node = add(path, m);
    node.link_target = std::string(target);
  }

  // A link to a directory that the platform does not show as one, as Wine
  // shows Unix symbolic links: listings and queries see a directory, the
  // target, with or without following links, and nothing marks it.
  void add_hidden_link(std::string_view path, std::string_view target) {
    Node& node = add(path, directory_metadata());
    node.link_target = std::string(target);
    node.hidden_link = true;
  }

  // The time stamps that every answer about this entry carries.
  void set_times(std::string_view path, fsaccess::FileTimes times) {
    find_built(path).times = times;
  }

  // --- faults ---

  // Opening the listing of path fails with error.
  void fail_listing(std::string_view path, OsError error) {
    find_built(path).listing_error = error;
  }

  // Before the record at index (index == number of children: before the end),
  // the listing reports count read failures with error (count may be forever).
  void fail_reads(std::string_view path, std::size_t index, std::size_t count, OsError error) {
    find_built(path).read_faults.push_back({index, count, error});
  }

  // Every metadata query that reaches this entry fails with error.
  void fail_query(std::string_view path, OsError error) { find_built(path).query_error = error; }

  // Moves the entry at from to the path to, whose parent must exist and which
  // must not; folders held below it stay held. May be called at any time.
  void rename(std::string_view from, std::string_view to) {
    std::lock_guard lock(state_->mutex);
    auto from_parts = components(native(from));
    auto to_parts = components(native(to));
    Node* from_parent = walk_built(from_parts, from_parts.size() - 1);
    Node* to_parent = walk_built(to_parts, to_parts.size() - 1);
    auto& siblings = from_parent->children;
    auto moved = std::find_if(siblings.begin(), siblings.end(),
                              [&](const auto& c) { return c->name == from_parts.back(); });
    if (moved == siblings.end() || child(*to_parent, to_parts.back()))
      throw std::logic_error("rename: no such entry, or the target exists");
    std::unique_ptr<Node> node = std::move(*moved);
    siblings.erase(moved);
    node->name = to_parts.back();
    to_parent->children.push_back(std::move(node));
  }

  // Runs action once, right after the next listing of the entry at path is
  // opened (outside the file system's lock, so it may change the tree).
  void after_listing_opened(std::string_view path, std::function<void()> action) {
    find_built(path).after_opened = std::move(action);
  }

  // --- counters ---

  std::size_t open_listings() const {
    return locked([](State& s) { return s.open_listings; });
  }
  std::size_t max_open_listings() const {
    return locked([](State& s) { return s.max_open_listings; });
  }
  std::size_t listings_opened() const {
    return locked([](State& s) { return s.listings_opened; });
  }
  std::size_t queries() const {
    return locked([](State& s) { return s.queries; });
  }
  std::size_t entries_opened() const {
    return locked([](State& s) { return s.entries_opened; });
  }
  std::size_t held_folders() const {
    return locked([](State& s) { return s.held_folders; });
  }
  std::size_t max_held_folders() const {
    return locked([](State& s) { return s.max_held_folders; });
  }

  // --- the primitives of fsaccess::FileSystem ---

  [[nodiscard]] std::expected<EntryMetadata, OsError> query_path_metadata(NativePathView path,
                                                                          Links links) const {
    std::lock_guard lock(state_->mutex);
    ++state_->queries;
    return full_query(path, links);
  }

  [[nodiscard]] std::expected<EntryMetadata, OsError> query_path_attributes(
      NativePathView path) const {
    std::lock_guard lock(state_->mutex);
    ++state_->queries;
    return attributes_query(&state_->top, path);
  }

  [[nodiscard]] std::expected<Listing, OsError> open_listing(
      NativePathView directory, ListingDetail detail = ListingDetail::full) const {
    return listing_from(&state_->top, directory, detail);
  }

  [[nodiscard]] std::expected<Folder, OsError> open_folder(NativePathView path) const {
    std::lock_guard lock(state_->mutex);
    auto node = directory_at(&state_->top, path);
    if (!node) return std::unexpected(node.error());
    return Folder(state_, *node);
  }

  [[nodiscard]] std::expected<EntryMetadata, OsError> query_entry_metadata(const Folder& folder,
                                                                           NativePathView name,
                                                                           NativePathView path,
                                                                           Links links) const {
    if (!folder.node_) return query_path_metadata(path, links);
    std::lock_guard lock(state_->mutex);
    ++state_->queries;
    return full_query(folder.node_, name, links);
  }

  [[nodiscard]] std::expected<EntryMetadata, OsError> query_entry_attributes(
      const Folder& folder, NativePathView name, NativePathView path) const {
    if (!folder.node_) return query_path_attributes(path);
    std::lock_guard lock(state_->mutex);
    ++state_->queries;
    return attributes_query(folder.node_, name);
  }

  [[nodiscard]] std::expected<Listing, OsError> open_listing(
      const Folder& folder, NativePathView name, NativePathView path,
      ListingDetail detail = ListingDetail::full) const {
    if (!folder.node_) return open_listing(path, detail);
    return listing_from(folder.node_, name, detail);
  }

 private:
  struct ReadFault {
    std::size_t index;
    std::size_t count;
    OsError error;
  };

  struct Node {
    NativePath name;
    EntryMetadata metadata;
    std::uint64_t id = 0;
    std::vector<std::unique_ptr<Node>> children;  // in listing order
    std::optional<std::string> link_target;
    bool hidden_link = false;
    std::optional<fsaccess::FileTimes> times;
    std::optional<OsError> listing_error;
    std::optional<OsError> query_error;
    std::vector<ReadFault> read_faults;
    std::function<void()> after_opened;
  };

  struct State {
    std::mutex mutex;
    Node top;  // holds the roots
    std::uint64_t next_id = 1;
    std::size_t open_listings = 0;
    std::size_t max_open_listings = 0;
    std::size_t listings_opened = 0;
    std::size_t queries = 0;
    std::size_t entries_opened = 0;
    std::size_t held_folders = 0;
    std::size_t max_held_folders = 0;
  };

 public:
  class Folder {
   public:
    Folder() = default;
    Folder(Folder&& other) noexcept
        : state_(std::move(other.state_)), node_(std::exchange(other.node_, nullptr)) {}
    Folder& operator=(Folder&& other) noexcept {
      std::swap(state_, other.state_);
      std::swap(node_, other.node_);
      return *this;
    }
    bool held() const noexcept { return node_ != nullptr; }
    bool worth_keeping() const noexcept { return held(); }
    // Only a held folder asks otherwise than by path.
    Folder detached() const { return Folder(); }
    ~Folder() {
      if (node_) {
        std::lock_guard lock(state_->mutex);
        --state_->held_folders;
      }
    }

   private:
    friend class MemoryFileSystem;
    // Called with the mutex held.
    Folder(std::shared_ptr<State> state, const Node* node) : state_(std::move(state)), node_(node) {
      ++state_->held_folders;
      state_->max_held_folders = std::max(state_->max_held_folders, state_->held_folders);
    }
    std::shared_ptr<State> state_;
    const Node* node_ = nullptr;
  };

  class Listing {
   public:
    Listing(Listing&& other) noexcept
        : state_(std::move(other.state_)),
          folder_(std::move(other.folder_)),
          records_(std::move(other.records_)),
          faults_(std::move(other.faults_)),
          position_(other.position_),
          failures_left_(other.failures_left_),
          fault_(other.fault_) {}
    Listing& operator=(Listing&&) = delete;
    ~Listing() { close(); }

    const Folder& folder() const noexcept { return folder_; }
    [[nodiscard]] Folder into_folder() && {
      close();
      return std::move(folder_);
    }

    [[nodiscard]] ListingStep next(ListingRecord& record) {
      while (true) {
        if (failures_left_ > 0) {
          if (failures_left_ != forever) --failures_left_;
          return {ListingStepKind::read_failure, fault_};
        }
        auto due = std::find_if(faults_.begin(), faults_.end(),
                                [&](const ReadFault& f) { return f.index == position_; });
        if (due != faults_.end()) {
          failures_left_ = due->count;
          fault_ = due->error;
          faults_.erase(due);
          continue;
        }
        if (position_ >= records_.size()) return {ListingStepKind::end, {}};
        record = records_[position_++];
        return {ListingStepKind::record, {}};
      }
    }

   private:
    friend class MemoryFileSystem;
    // Called with the mutex held.
    Listing(std::shared_ptr<State> state, const Node& node, ListingDetail detail)
        : state_(state), folder_(state, &node), faults_(node.read_faults) {
      for (const auto& child : node.children) {
        ListingRecord& record = records_.emplace_back(ListingRecord{child->name, child->metadata});
        const bool plain_file =
            record.metadata.is_regular_file() &&
            (record.metadata.attributes & fsaccess::attribute_reparse_point) == 0;
        if (detail == ListingDetail::kinds_only && plain_file) {
          record.metadata.size = 0;
          record.size_known = false;
        }
      }
    }

    void close() {
      if (state_) {
        std::lock_guard lock(state_->mutex);
        --state_->open_listings;
        state_.reset();
      }
    }

    std::shared_ptr<State> state_;  // while open
    Folder folder_;
    std::vector<ListingRecord> records_;
    std::vector<ReadFault> faults_;
    std::size_t position_ = 0;
    std::size_t failures_left_ = 0;
    OsError fault_{};
  };

 private:
  static EntryMetadata directory_metadata() {
    EntryMetadata m;
    m.attributes = fsaccess::attribute_directory;
    return m;
  }
  static EntryMetadata file_metadata(std::uint64_t size) {
    EntryMetadata m;
    m.attributes = fsaccess::attribute_archive;
    m.size = size;
    return m;
  }

  // Declared with its type: the counters above use it before this definition.
  template <class F>
  std::size_t locked(F f) const {
    std::lock_guard lock(state_->mutex);
    return f(*state_);
  }

  static std::vector<NativePath> components(NativePathView path) {
    std::vector<NativePath> parts;
    NativePath current;
    for (auto c : path) {
      if (c == '/' || c == '\\') {
        if (!current.empty()) parts.push_back(std::move(current));
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
  }

  static Node* child(Node& parent, const NativePath& name) {
    for (auto& c : parent.children)
      if (c->name == name) return c.get();
    return nullptr;
  }

  Node& add(std::string_view path, EntryMetadata metadata) {
    std::lock_guard lock(state_->mutex);
    auto parts = components(native(path));
    Node* node = &state_->top;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Node* next = child(*node, parts[i]);
      if (!next) {
        auto fresh = std::make_unique<Node>();
        fresh->name = parts[i];
        fresh->metadata = directory_metadata();
        fresh->id = state_->next_id++;
        next = fresh.get();
        node->children.push_back(std::move(fresh));
      }
      node = next;
    }
    node->metadata = metadata;
    return *node;
  }

  Node& find_built(std::string_view path) {
    std::lock_guard lock(state_->mutex);
    auto parts = components(native(path));
    return *walk_built(parts, parts.size());
  }

  // The entry named by the first count parts. Called with the mutex held.
  Node* walk_built(const std::vector<NativePath>& parts, std::size_t count) {
    Node* node = &state_->top;
    for (std::size_t i = 0; i < count; ++i) {
      node = child(*node, parts[i]);
      if (!node) throw std::logic_error("no such entry in the memory file system");
    }
    return node;
  }

  static fsaccess::FileTimes times_of(const Node& node) {
    return node.times.value_or(
        fsaccess::FileTimes{.creation = 1000 + node.id, .last_write = 2000 + node.id});
  }

  // Called with the mutex held. As on Windows: an entry that is no reparse
  // point is answered from its own attributes, without identity.
  [[nodiscard]] std::expected<EntryMetadata, OsError> attributes_query(const Node* start,
                                                                       NativePathView path) const {
    auto own = resolve(path, false, 40, start);
    if (own && !(*own)->query_error &&
        ((*own)->metadata.attributes & fsaccess::attribute_reparse_point) == 0) {
      EntryMetadata m;
      m.attributes = (*own)->metadata.attributes;
      m.size = (*own)->metadata.size;
      m.times = times_of(**own);
      return m;
    }
    return full_query(start, path, Links::follow);
  }

  // Called with the mutex held: the directory at path, links followed, or the
  // failure that opening its listing gives.
  [[nodiscard]] std::expected<const Node*, OsError> directory_at(const Node* start,
                                                                 NativePathView path) const {
    if (path.empty()) return std::unexpected(memory_path_not_found);
    auto node = resolve(path, true, 40, start);
    if (!node)
      return std::unexpected(node.error() == memory_not_found ? memory_path_not_found
                                                              : node.error());
    if ((*node)->listing_error) return std::unexpected(*(*node)->listing_error);
    if (((*node)->metadata.attributes & fsaccess::attribute_directory) == 0)
      return std::unexpected(memory_not_a_directory);
    return *node;
  }

  [[nodiscard]] std::expected<Listing, OsError> listing_from(const Node* start, NativePathView path,
                                                             ListingDetail detail) const {
    std::function<void()> action;
    std::optional<Listing> listing;
    {
      std::lock_guard lock(state_->mutex);
      auto node = directory_at(start, path);
      if (!node) return std::unexpected(node.error());
      ++state_->listings_opened;
      ++state_->open_listings;
      state_->max_open_listings = std::max(state_->max_open_listings, state_->open_listings);
      listing.emplace(Listing(state_, **node, detail));
      action = std::move(const_cast<Node*>(*node)->after_opened);
      const_cast<Node*>(*node)->after_opened = nullptr;
    }
    if (action) action();
    return std::move(*listing);
  }

  // Called with the mutex held.
  [[nodiscard]] std::expected<EntryMetadata, OsError> full_query(NativePathView path,
                                                                 Links links) const {
    return full_query(&state_->top, path, links);
  }
  [[nodiscard]] std::expected<EntryMetadata, OsError> full_query(const Node* start,
                                                                 NativePathView path,
                                                                 Links links) const {
    ++state_->entries_opened;
    auto node = resolve(path, links == Links::follow, 40, start);
    if (!node) return std::unexpected(node.error());
    if ((*node)->query_error) return std::unexpected(*(*node)->query_error);
    EntryMetadata m = (*node)->metadata;
    m.identity = {.volume = 1, .file = (*node)->id, .known = true};
    m.times = times_of(**node);
    return m;
  }

  // Walks the path from the top, following links in the middle of the path and,
  // when follow_last, at its end. Called with the mutex held.
  // Starts at start (the top when null), as a lookup relative to a held folder.
  [[nodiscard]] std::expected<Node*, OsError> resolve(NativePathView path, bool follow_last,
                                                      int links_left = 40,
                                                      const Node* start = nullptr) const {
    auto parts = components(path);
    if (parts.empty()) return std::unexpected(memory_not_found);
    Node* node = start ? const_cast<Node*>(start) : &state_->top;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Node* next = child(*node, parts[i]);
      bool last = i + 1 == parts.size();
      // As on Windows: a missing folder on the way is a path not found.
      if (!next) return std::unexpected(last ? memory_not_found : memory_path_not_found);
      if (next->link_target && (!last || follow_last || next->hidden_link)) {
        if (links_left == 0) return std::unexpected(memory_link_loop);
        auto target = resolve(native(*next->link_target), true, links_left - 1);
        if (!target) return target;
        next = *target;
      }
      node = next;
    }
    return node;
  }

  std::shared_ptr<State> state_;
};

static_assert(fsaccess::FileSystem<MemoryFileSystem>);

}  // namespace testing_support
