#pragma once
// Which content codings a request's Accept-Encoding header takes.
#include <string_view>

namespace server {

// Whether a response may be sent gzip-coded (Content-Encoding: gzip) to a
// request with this Accept-Encoding header: "gzip" (or its old name
// "x-gzip", or "*") is listed with a quality above 0, and not refused by a
// listing of its own with q=0. No header, or "identity" alone, takes none.
[[nodiscard]] bool accepts_gzip(std::string_view accept_encoding);

}  // namespace server
