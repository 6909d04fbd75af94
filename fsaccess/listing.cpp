// The parts of a listing that are the same on every platform: ownership of
// the platform's Backend and the step forwarded to it.
#include "fsaccess/listing.hpp"

#include <memory>
#include <utility>

namespace fsaccess {

Listing::Listing(std::unique_ptr<Backend, Close> backend, Folder folder)
    : backend_(std::move(backend)), folder_(std::move(folder)) {}
Listing::Listing(Listing&&) noexcept = default;
Listing& Listing::operator=(Listing&&) noexcept = default;
Listing::~Listing() = default;

ListingStep Listing::next(ListingRecord& record) { return next_of(*backend_, folder_, record); }

Folder Listing::into_folder() && {
  backend_.reset();
  return std::move(folder_);
}

}  // namespace fsaccess
