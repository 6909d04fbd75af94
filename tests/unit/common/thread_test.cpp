#include "common/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/fatal.hpp"

namespace common {
namespace {

ThreadEnd run(std::move_only_function<void()> body, std::size_t stack = worker_stack_bytes) {
  auto thread = Thread::spawn(stack, std::move(body));
  if (!thread) {
    ADD_FAILURE() << "spawn failed: " << os_error_text(thread.error());
    return ThreadEnd::fatal;
  }
  return thread->join();
}

TEST(Thread, TellsANormalEndFromAFatalOne) {
  std::atomic<bool> ran = false;
  EXPECT_EQ(run([&] { ran = true; }), ThreadEnd::normal);
  EXPECT_TRUE(ran);
  EXPECT_EQ(run([] { fail("worker failed on purpose"); }), ThreadEnd::fatal);
  EXPECT_EQ(run([] { throw std::runtime_error("worker threw on purpose"); }), ThreadEnd::fatal);
}

TEST(Thread, ReleasesWhatTheBodyHoldsBeforeItEnds) {
  auto held = std::make_shared<int>(1);
  EXPECT_EQ(run([copy = held, only_movable = std::make_unique<int>(2)] {}), ThreadEnd::normal);
  EXPECT_EQ(held.use_count(), 1);
}

// Uses about frames * 16 KiB of stack; the result keeps every frame alive.
[[gnu::noinline]] unsigned deep(unsigned frames) {
  volatile unsigned char block[16 * 1024];
  block[0] = static_cast<unsigned char>(frames);
  block[sizeof block - 1] = 1;
  if (frames == 0) return block[0];
  return deep(frames - 1) + block[0] + block[sizeof block - 1];
}

TEST(Thread, GetsTheStackItAsksFor) {
  const struct {
    std::size_t stack;
    unsigned frames;
  } cases[] = {
      {worker_stack_bytes, 96},     // 1.5 MiB of the 2 MiB
      {16 * 1024 * 1024, 12 * 64},  // 12 MiB: more than any default stack
  };
  for (const auto& c : cases) {
    std::atomic<unsigned> result = 0;
    EXPECT_EQ(run([&] { result = deep(c.frames); }, c.stack), ThreadEnd::normal);
    EXPECT_NE(result.load(), 0u);
  }
}

}  // namespace
}  // namespace common
