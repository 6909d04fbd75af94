#include "fsaccess/listing.hpp"

#include <windows.h>

#include <cwchar>

#include "fsaccess/entry_form_win32.hpp"
#include "fsaccess/entry_path.hpp"
#include "fsaccess/handles_win32.hpp"
#include "fsaccess/platform_path.hpp"
#include "fsaccess/windows_query_rules.hpp"

namespace fsaccess {

using common::OsError;

namespace {

namespace rules = windows_rules;

bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

class Listing::Backend {
 public:
  // An invalid search handle stands for a listing that matched nothing.
  Backend(detail::SearchHandle search, const WIN32_FIND_DATAW& first)
      : search_(std::move(search)), record_(first), first_pending_(search_.valid()) {}

  ListingStep next(ListingRecord& record) {
    for (;;) {
      if (first_pending_) {
        first_pending_ = false;
      } else {
        if (!search_.valid()) return ListingStep{ListingStepKind::end};
        if (!FindNextFileW(search_.get(), &record_)) {
          const OsError error = common::last_os_error();
          if (error == rules::error_no_more_files) return ListingStep{ListingStepKind::end};
          return ListingStep{ListingStepKind::read_failure, error};
        }
      }
      if (is_dot_or_dot_dot(record_.cFileName)) continue;
      record.name.assign(record_.cFileName);
      record.metadata =
          rules::metadata_from_search_record(record_.dwFileAttributes, record_.nFileSizeHigh,
                                             record_.nFileSizeLow, record_.dwReserved0);
      record.size_known = true;
      return ListingStep{ListingStepKind::record};
    }
  }

 private:
  detail::SearchHandle search_;
  WIN32_FIND_DATAW record_;
  bool first_pending_;
};

namespace {

// The search of the pattern that lists a folder.
std::expected<std::unique_ptr<Listing::Backend>, OsError> open_search(const NativePath& pattern) {
  WIN32_FIND_DATAW first{};
  // FindExInfoBasic leaves out the short 8.3 names and the large fetch asks for
  // bigger batches per kernel call; the records are otherwise FindFirstFileW's.
  detail::SearchHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first,
                                               FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
  if (!search.valid()) {
    const OsError error = common::last_os_error();
    if (error != rules::error_file_not_found) return std::unexpected(error);
  }
  return std::make_unique<Listing::Backend>(std::move(search), first);
}

}  // namespace

// The search record carries every entry's size, so the detail asked for
// changes nothing here.
std::expected<Listing, OsError> Listing::open(NativePathView directory, ListingDetail) {
  if (directory.empty()) return std::unexpected(rules::error_path_not_found);
  const std::expected<NativePath, OsError> pattern =
      platform_path_form(entry_path(directory, L"*"));
  if (!pattern) return std::unexpected(pattern.error());
  auto backend = open_search(*pattern);
  if (!backend) return std::unexpected(backend.error());
  return Listing(std::unique_ptr<Backend, Close>(backend->release()), Folder());
}

// FindFirstFileExW takes whole paths only: the folder's, in the form that
// names it as it was listed, which the listing's folder keeps for its own
// entries.
std::expected<Listing, OsError> Listing::open(const Folder& folder, NativePathView name,
                                              NativePathView path, ListingDetail detail) {
  if (folder.exact_form().empty() && (name.empty() || !rules::name_changed_by_path_rules(name)))
    return open(path, detail);
  const auto form = detail::entry_form(folder, name, path);
  if (!form) return std::unexpected(form.error());
  if (!form->exact) return open(path, detail);
  auto backend = open_search(entry_path(form->form, L"*"));
  if (!backend) return std::unexpected(backend.error());
  return Listing(std::unique_ptr<Backend, Close>(backend->release()), Folder(form->form));
}

void Listing::Close::operator()(Backend* backend) const noexcept { delete backend; }

ListingStep Listing::next_of(Backend& backend, const Folder&, ListingRecord& record) {
  return backend.next(record);
}

}  // namespace fsaccess
