#pragma once
// A folder held open so that its entries can be asked about by name, and the
// queries that take such a folder. Asking relative to a held folder spares the
// kernel resolving the folder's whole path again for every entry, which on a
// deep tree costs as much as the rest of the walk together.
//
// Every query below takes the entry both ways: the folder and the entry's name
// in it, and the entry's full path (the entry path of the folder's path and the
// name). A platform asks by whichever it can: POSIX relative to the folder's
// descriptor when the folder is held, by the path when it is not; Windows by
// the path always, since the calls it uses have no relative form, in the
// folder's exact form where the path rules would change a name on the way
// (see windows_path_rules.hpp, entry_platform_form). Answers are
// those of the path queries of metadata.hpp and of Listing::open for the same
// entry; where the folder was renamed or removed after it was opened, they are
// what the held folder says.
#include <expected>

#include "common/os_error.hpp"
#include "fsaccess/entry_metadata.hpp"
#include "fsaccess/metadata.hpp"
#include "fsaccess/native_path.hpp"

#if !defined(_WIN32)
#include "fsaccess/file_descriptor_posix.hpp"
#endif

namespace fsaccess {

class Folder {
 public:
  // Holds nothing: queries about its entries go by their paths.
  Folder() noexcept = default;

  // Whether queries about its entries can be asked relative to it.
  bool held() const noexcept {
#if defined(_WIN32)
    return false;
#else
    return descriptor_.valid();
#endif
  }

  // Whether queries about its entries go otherwise than by their plain
  // paths: held, or on Windows remembering the folder's exact form. A caller
  // that asks about its entries later keeps such a folder for them.
  bool worth_keeping() const noexcept {
#if defined(_WIN32)
    return !exact_form_.empty();
#else
    return held();
#endif
  }

  // A folder that holds nothing and asks about its entries as this one does
  // otherwise: on Windows in the same exact form. What a caller keeps of a
  // folder to ask about one of its entries later without holding it.
  [[nodiscard]] Folder detached() const {
#if defined(_WIN32)
    return Folder(NativePath(exact_form_));
#else
    return Folder();
#endif
  }

#if defined(_WIN32)
  // Not held, but remembering the folder's exact platform form: the form in
  // which its entries are asked for when a name on its path is one that the
  // path rules would change; empty otherwise.
  explicit Folder(NativePath exact_form) noexcept : exact_form_(std::move(exact_form)) {}
  NativePathView exact_form() const noexcept { return exact_form_; }

 private:
  NativePath exact_form_;
#else
  explicit Folder(detail::FileDescriptor descriptor) noexcept
      : descriptor_(std::move(descriptor)) {}
  int descriptor() const noexcept { return descriptor_.get(); }

 private:
  detail::FileDescriptor descriptor_;
#endif
};

// Holds the folder at path, following links. POSIX: a descriptor that serves
// only for lookups in the folder (search permission is what they need). Fails
// with the platform error of the open. Windows: holds nothing and makes no call.
[[nodiscard]] std::expected<Folder, common::OsError> open_folder(NativePathView path);

// query_path_metadata(path, links) and query_path_attributes(path) of the
// entry called name in folder, whose path is path.
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_entry_metadata(
    const Folder& folder, NativePathView name, NativePathView path, Links links);
[[nodiscard]] std::expected<EntryMetadata, common::OsError> query_entry_attributes(
    const Folder& folder, NativePathView name, NativePathView path);

// Whether a failure says that the process or the system has no descriptor
// left: a caller that holds folders may let some go and ask again. Only an
// error of the host's domain can say so.
[[nodiscard]] bool is_out_of_descriptors(common::OsError error) noexcept;

}  // namespace fsaccess
