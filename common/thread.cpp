#include "common/thread.hpp"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "common/fatal.hpp"
#include "common/thread_start.hpp"

namespace common {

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

// The stack reservation for a thread that asks for requested bytes.
std::size_t thread_stack_bytes(std::size_t requested) {
  static const std::optional<std::size_t> override_bytes = stack_override_from_environment();
  return override_bytes.value_or(requested);
}

struct Start {
  std::move_only_function<void()> body;
};

}  // namespace

std::expected<Thread, OsError> Thread::spawn(std::size_t stack_bytes,
                                             std::move_only_function<void()> body) {
  auto start = std::make_unique<Start>(Start{std::move(body)});
  auto state = detail::start_thread(thread_stack_bytes(stack_bytes), start.get());
  if (!state) return std::unexpected(state.error());
  start.release();  // the thread owns it now
  return Thread(std::unique_ptr<State, Detach>(*state));
}

Thread::Thread(std::unique_ptr<State, Detach> state) : state_(std::move(state)) {}

ThreadEnd Thread::join() {
  if (!state_) fail("joined a thread that was already joined or detached");
  return detail::join_thread(state_.release());
}

void Thread::detach() { state_.reset(); }

namespace detail {

ThreadEnd run_thread_start(void* raw) noexcept {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  ThreadEnd end = ThreadEnd::normal;
  try {
    start->body();
  } catch (...) {
    report_current_exception(unnamed_thread);
    end = ThreadEnd::fatal;
  }
  // Whatever the body holds is released now, not when someone joins.
  start.reset();
  return end;
}

}  // namespace detail

}  // namespace common
