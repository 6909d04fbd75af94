#include "common/thread.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/fatal.hpp"

namespace common::detail {

namespace {

// The runtime's one knob for thread stacks, read once: a deeper tree than the
// default stack allows can still be scanned without a rebuild.
std::optional<std::size_t> stack_override_from_environment() {
  const char* value = std::getenv("TOOLKIT_MIN_STACK");
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // Anything but a plain positive decimal number is ignored.
  if (error != std::errc{} || end != text.data() + text.size() || bytes == 0) return std::nullopt;
  return bytes;
}

}  // namespace

ThreadEnd run_thread_body(const std::function<void()>& body) noexcept {
  try {
    body();
    return ThreadEnd::normal;
  } catch (...) {
    report_current_exception(unnamed_thread);
    return ThreadEnd::fatal;
  }
}

std::size_t thread_stack_bytes(std::size_t requested) {
  static const std::optional<std::size_t> override_bytes = stack_override_from_environment();
  return override_bytes.value_or(requested);
}

}  // namespace common::detail
