// The owning handle closes each handle it holds exactly once, whichever way
// ownership moves, and never closes the invalid value.
#include "fsaccess/scoped_handle.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Handles are small integers; closing one records it.
std::vector<int>* closed_log = nullptr;

struct RecordingTraits {
  using Value = int;
  static constexpr Value invalid() noexcept { return 0; }
  static void close(Value handle) noexcept { closed_log->push_back(handle); }
};

using Handle = fsaccess::detail::ScopedHandle<RecordingTraits>;

class ScopedHandleTest : public ::testing::Test {
 protected:
  ScopedHandleTest() { closed_log = &closed; }
  ~ScopedHandleTest() override { closed_log = nullptr; }
  std::vector<int> closed;
};

TEST_F(ScopedHandleTest, ClosesAValidHandleOnceAndTheInvalidValueNever) {
  {
    Handle empty;
    Handle failed(RecordingTraits::invalid());
    Handle open(7);
    EXPECT_FALSE(empty.valid());
    EXPECT_FALSE(failed.valid());
    EXPECT_TRUE(open.valid());
    EXPECT_EQ(open.get(), 7);
  }
  EXPECT_EQ(closed, std::vector<int>{7});
}

TEST_F(ScopedHandleTest, MovingHandsOverOwnershipAndAssignmentClosesTheReplacedOneAtOnce) {
  {
    Handle first(1);
    Handle second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), 1);
    Handle third(3);
    third = std::move(second);
    EXPECT_EQ(closed, std::vector<int>{3});
    EXPECT_EQ(third.get(), 1);
    EXPECT_FALSE(second.valid());
    Handle& same = third;
    third = std::move(same);
    EXPECT_EQ(third.get(), 1) << "moving into itself keeps the handle open";
    EXPECT_EQ(closed, std::vector<int>{3});
  }
  EXPECT_EQ(closed, (std::vector<int>{3, 1}));
}

TEST_F(ScopedHandleTest, ResetClosesWhatItHeldAndReleaseHandsItOverUnclosed) {
  {
    Handle handle(4);
    handle.reset(5);
    EXPECT_EQ(closed, std::vector<int>{4});
    EXPECT_EQ(handle.release(), 5);
    EXPECT_FALSE(handle.valid());
    handle.reset();  // owns nothing: nothing to close
    handle.reset(6);
    handle.reset();
    EXPECT_FALSE(handle.valid());
  }
  EXPECT_EQ(closed, (std::vector<int>{4, 6}));
}

}  // namespace
