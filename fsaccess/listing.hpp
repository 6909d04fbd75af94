#pragma once
// Directory listings. open() returns the listing or the platform error of the
// failed call; next() yields each record ("." and ".." skipped), a read failure
// (the listing stays open and may be read again), or the end. The end is not an
// error. A listing owns one platform search handle and closes it on destruction.
//
// Linux (getdents64): directories come from the directory read alone; every
// other entry is queried once (not following links) for its size and kind. An
// entry removed between the read and the query is skipped. An entry whose
// query fails otherwise (in a directory that may be read but not searched,
// every query fails) is still a record: its kind from the directory read (an
// unknown type counts as a regular file) and its size unknown, never a read
// failure; a read failure is only the directory read itself failing.
// Opened with ListingDetail::kinds_only, regular files also come from the
// directory read alone, without their size (and without the check that they
// still exist); links and entries of other or unknown types are queried as
// before, so a link is still known as itself. Windows records always carry
// the size, which the search record holds anyway. Paths longer than the
// kernel takes in one call are opened in steps (fsaccess/long_path_posix.hpp).
#include <expected>
#include <memory>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/folder.hpp"
#include "fsaccess/native_path.hpp"

namespace fsaccess {

// One entry as the listing itself reports it: for a link, the link itself.
struct ListingRecord {
  NativePath name;
  EntryMetadata metadata;
  bool size_known = true;  // false: metadata.size is 0 and says nothing
};

// What a listing must tell of each entry. kinds_only is for callers that query
// every regular file themselves anyway and can take its size from that answer.
enum class ListingDetail { full, kinds_only };

enum class ListingStepKind { record, read_failure, end };

struct ListingStep {
  ListingStepKind kind;
  common::OsError error{};  // for read_failure
};

class Listing {
 public:
  // An empty path fails with the platform's path-not-found code and makes no
  // call. A pattern that matches nothing gives an open, empty listing.
  [[nodiscard]] static std::expected<Listing, common::OsError> open(
      NativePathView directory, ListingDetail detail = ListingDetail::full);
  // The listing of the entry called name in folder, whose path is path: asked
  // relative to the folder where it is held (see folder.hpp), else by path.
  [[nodiscard]] static std::expected<Listing, common::OsError> open(
      const Folder& folder, NativePathView name, NativePathView path,
      ListingDetail detail = ListingDetail::full);

  Listing(Listing&&) noexcept;
  Listing& operator=(Listing&&) noexcept;
  ~Listing();

  // On ListingStepKind::record, fills record (reusing its buffers).
  [[nodiscard]] ListingStep next(ListingRecord& record);

  // The listed folder, held while the listing is open (POSIX: by the
  // listing's own descriptor), for queries about its entries.
  const Folder& folder() const noexcept { return folder_; }
  // Closes the listing and keeps its folder held.
  [[nodiscard]] Folder into_folder() &&;

  class Backend;

 private:
  // What only the platform can say: each platform's listing file defines the
  // Backend, open(), and these two; the rest of Listing is in listing.cpp.
  struct Close {
    void operator()(Backend* backend) const noexcept;
  };
  static ListingStep next_of(Backend& backend, const Folder& folder, ListingRecord& record);

  Listing(std::unique_ptr<Backend, Close> backend, Folder folder);
  std::unique_ptr<Backend, Close> backend_;
  Folder folder_;
};

}  // namespace fsaccess
