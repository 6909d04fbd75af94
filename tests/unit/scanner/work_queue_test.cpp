#include "scanner/work_queue.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fsaccess/native_path.hpp"

namespace scanner {
namespace {

using fsaccess::native_path_from_utf8;

// What the queue keeps of a parent folder does not matter to it.
struct NoFolder {};

TEST(WorkQueue, TakesItemsFirstInFirstOut) {
  WorkQueue<NoFolder> queue;
  queue.push({native_path_from_utf8("a"), 1});
  queue.push({native_path_from_utf8("b"), 2});
  auto first = queue.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, native_path_from_utf8("a"));
  EXPECT_EQ(first->depth, 1u);
  EXPECT_EQ(queue.take()->path, native_path_from_utf8("b"));
  EXPECT_FALSE(queue.take());
}

TEST(WorkQueue, AFailureWhileLockedMakesEveryLaterUseFatal) {
  WorkQueue<NoFolder> queue;
  queue.push({native_path_from_utf8("a"), 1});
  EXPECT_THROW(queue.with_items([](auto&) { throw std::runtime_error("failed while locked"); }),
               std::runtime_error);
  EXPECT_THROW(queue.take(), common::Fatal);
  EXPECT_THROW(queue.push({native_path_from_utf8("b"), 1}), common::Fatal);
}

}  // namespace
}  // namespace scanner
