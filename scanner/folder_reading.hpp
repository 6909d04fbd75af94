#pragma once
// What a visit needs of one folder from the file system, read in one go: the
// type test of the folder itself, its listing read to the end and closed, and
// for every entry the type tests that the visit's two passes make of it, in
// the order the passes make them. It decides nothing: a failed read of the
// listing is kept in its place among the entries, for the visit to decide
// what it means; a listing that fails to open is kept as the reading's error.
// Reading a folder sends nothing and queues nothing, so it may run on any
// thread ahead of the visit that will use it (see read_ahead.hpp). It also
// makes the text of the FileRecord of every entry that the first pass will
// send one for, so that the visit's thread only has to send it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/file_system.hpp"
#include "fsaccess/listing.hpp"
#include "fsaccess/native_path.hpp"
#include "fsaccess/path_chain.hpp"
#include "fsaccess/read_failure_bound.hpp"
#include "scanner/records.hpp"

namespace scanner {

// One entry of a folder as its listing gave it, with the answers of its type
// tests. Names sit end to end in the reading's buffer, so that a listing
// costs a few allocations, not one per entry.
struct ReadEntry {
  std::size_t name_offset = 0;
  std::size_t name_length = 0;
  std::uint64_t size = 0;  // the listing's own, else the regular-file query's
  bool size_known = true;
  bool failed = false;      // the listing failed to read this entry
  common::OsError error{};  // when failed
  // The first pass: is-directory, and is-regular-file where it is asked.
  bool first_directory = false;
  bool regular_file = false;
  std::size_t file_text_end =
      0;  // where its FileRecord's line ends in file_texts, when it gets one
  // The second pass: is-directory again; its answer is subfolders[subfolder].
  bool second_directory = false;
  std::size_t subfolder = 0;
};

struct FolderReading {
  // The folder's own type test: nothing else is read when it fails.
  bool is_directory = false;
  fsaccess::EntryMetadata own;
  // The listing failed to open: no entry.
  std::optional<common::OsError> listing_error;
  fsaccess::NativePath names;
  std::vector<ReadEntry> entries;
  // What the second pass's test found of each entry that it found a
  // directory, in listing order, for the cycle check.
  std::vector<fsaccess::EntryMetadata> subfolders;
  // The FileRecords of the first pass, in listing order, each a line ending
  // with a line feed: one block, so that a folder's records cost one
  // allocation and go out as one message.
  std::string file_texts;

  [[nodiscard]] fsaccess::NativePathView name(const ReadEntry& entry) const {
    return fsaccess::NativePathView(names).substr(entry.name_offset, entry.name_length);
  }
  // Bytes it keeps, for the bound on what is read ahead.
  [[nodiscard]] std::size_t bytes() const noexcept {
    return sizeof(FolderReading) + names.size() * sizeof(fsaccess::NativePath::value_type) +
           entries.size() * sizeof(ReadEntry) +
           subfolders.size() * sizeof(fsaccess::EntryMetadata) + file_texts.size();
  }
};

// Reads the folder at path, the entry called name of parent (a folder that
// holds nothing asks by path), at the given depth: the first pass will queue
// its subfolders while depth < max depth and ask is-regular-file only of the
// others. Returns the reading and the listed folder, held where it can be.
// open_listing opens the listing (relative to parent, or by path when that
// runs out of descriptors: the caller decides).
// Appends the line of the FileRecord of the file at entry_path in the folder
// at path to texts, with records, the parts that the folder's records share;
// rest_text is a buffer reused from one call to the next.
inline void append_file_record(std::string& texts, const FileRecordTexts& records,
                               std::string& rest_text, fsaccess::NativePathView path,
                               fsaccess::NativePathView entry_path, std::uint64_t size) {
  // The entry's text is the folder's followed by that of the rest, where the
  // entry path starts with the folder's path and the text splits there.
  if (entry_path.starts_with(path) && fsaccess::path_text_splits_at(entry_path, path.size())) {
    rest_text.clear();
    fsaccess::append_path_text(rest_text, entry_path.substr(path.size()));
    records.append_line(texts, rest_text, size);
    return;
  }
  texts += record_text(FileRecord{.file = fsaccess::path_text(entry_path),
                                  .parent = fsaccess::path_text(path),
                                  .total_size = size});
  texts.push_back('\n');
}

// What a FileRecord's line adds to the parts it shares and its name, at most
// where no byte of the name is escaped: a separator, the size, "}" and the
// line feed.
inline constexpr std::size_t max_record_rest = 24;

template <fsaccess::FileSystem FS, class OpenListing>
std::pair<FolderReading, typename FS::FolderType> read_folder(
    const FS& fs, const typename FS::FolderType& parent, fsaccess::NativePathView name,
    fsaccess::NativePathView path, std::uint64_t depth, std::uint64_t max_depth,
    OpenListing&& open_listing) {
  using Folder = typename FS::FolderType;
  std::pair<FolderReading, Folder> result;
  FolderReading& reading = result.first;
  auto own = fs.query_entry_attributes(parent, name, path);
  if (!own || !own->is_directory()) return result;
  reading.is_directory = true;
  reading.own = *own;

  {
    // Every entry gets its own type queries in the first pass; the listing
    // need not query the files whose kind it already knows for their size.
    auto listing = open_listing(parent, name, path);
    if (!listing) {
      reading.listing_error = listing.error();
      return result;
    }
    fsaccess::ListingRecord record;
    // The first failed entry stops the visit anyway: the bound only limits
    // memory and time.
    fsaccess::ReadFailureBound read_failures;
    while (true) {
      const fsaccess::ListingStep step = listing->next(record);
      if (step.kind == fsaccess::ListingStepKind::end) break;
      const bool bound_reached = read_failures.reached_after(step.kind);
      if (step.kind == fsaccess::ListingStepKind::read_failure) {
        reading.entries.push_back(
            {.name_offset = reading.names.size(), .failed = true, .error = step.error});
        if (bound_reached) break;
        continue;
      }
      reading.entries.push_back({.name_offset = reading.names.size(),
                                 .name_length = record.name.size(),
                                 .size = record.metadata.size,
                                 .size_known = record.size_known});
      reading.names += record.name;
    }
    // Closed before any entry is tested; its folder stays held.
    result.second = std::move(*listing).into_folder();
  }

  // The visit stops at the first failed entry, before its second pass:
  // nothing after it is asked, and no entry gets a second test.
  bool any_failed = false;
  for (const ReadEntry& entry : reading.entries) any_failed = any_failed || entry.failed;
  const Folder& folder = result.second;
  std::optional<FileRecordTexts> file_records;  // made for the first FileRecord
  std::string rest_text;                        // of an entry's path after the folder's
  fsaccess::NativePath entry_path;
  for (ReadEntry& entry : reading.entries) {
    if (entry.failed) break;
    const fsaccess::NativePathView entry_name = reading.name(entry);
    fsaccess::entry_path_into(entry_path, path, entry_name);
    entry.first_directory = fsaccess::is_directory(fs, folder, entry_name, entry_path);
    if (!(depth < max_depth && entry.first_directory)) {
      auto regular = fs.query_entry_attributes(folder, entry_name, entry_path);
      if (regular && regular->is_regular_file()) {
        // A record without its size is a regular file by the listing, not a
        // link, so the query that followed links reached the entry itself.
        if (!entry.size_known) entry.size = regular->size;
        entry.regular_file = true;
        if (!file_records) {
          file_records.emplace(fsaccess::path_text(path));
          // Room for a record of each entry left, with a name of the mean
          // length and the longest size, so that the block seldom moves.
          const auto left =
              static_cast<std::size_t>(reading.entries.data() + reading.entries.size() - &entry);
          reading.file_texts.reserve(left * (file_records->shared_size() +
                                             reading.names.size() / reading.entries.size() +
                                             max_record_rest));
        }
        append_file_record(reading.file_texts, *file_records, rest_text, path, entry_path,
                           entry.size);
        entry.file_text_end = reading.file_texts.size();
      }
    }
    if (any_failed) continue;
    // The second pass's own test: a fresh query, not the first pass's answer.
    auto second = fs.query_entry_attributes(folder, entry_name, entry_path);
    if (second && second->is_directory()) {
      entry.second_directory = true;
      entry.subfolder = reading.subfolders.size();
      reading.subfolders.push_back(*second);
    }
  }
  return result;
}

}  // namespace scanner
