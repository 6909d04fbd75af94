#include "common/desktop.hpp"

namespace common {

namespace {
#if defined(_WIN32)
constexpr OsError not_built{120};
#else
constexpr OsError not_built{38};
#endif
}  // namespace

std::expected<void, OsError> open_in_browser(const std::string&) {
  return std::unexpected(not_built);
}
std::expected<void, OsError> show_in_file_manager(const NativeString&) {
  return std::unexpected(not_built);
}
bool attach_parent_console() noexcept { return false; }
std::expected<NativeString, OsError> home_folder() { return std::unexpected(not_built); }
std::expected<NativeString, OsError> user_data_folder() { return std::unexpected(not_built); }
std::expected<void, OsError> write_private_file(const NativeString&, std::string_view) {
  return std::unexpected(not_built);
}
bool process_is_running(std::uint64_t) noexcept { return false; }
std::uint64_t own_process_id() noexcept { return 0; }

}  // namespace common
