#include "common/child_process.hpp"

namespace common {

namespace {
#if defined(_WIN32)
constexpr OsError not_built{120};
#else
constexpr OsError not_built{38};
#endif
}  // namespace

struct ChildProcess::Handles {};

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<ChildProcess, OsError> ChildProcess::start(const NativeString&,
                                                         const std::vector<NativeString>&) {
  return std::unexpected(not_built);
}
std::expected<std::size_t, OsError> ChildProcess::read_output(std::span<char>) {
  return std::unexpected(not_built);
}
std::expected<std::size_t, OsError> ChildProcess::read_errors(std::span<char>) {
  return std::unexpected(not_built);
}
void ChildProcess::terminate() noexcept {}
std::expected<int, OsError> ChildProcess::wait() { return std::unexpected(not_built); }
std::uint64_t ChildProcess::id() const noexcept { return 0; }

std::expected<void, OsError> start_detached(const NativeString&, const std::vector<NativeString>&) {
  return std::unexpected(not_built);
}
std::expected<NativeString, OsError> own_program_path() { return std::unexpected(not_built); }

}  // namespace common
