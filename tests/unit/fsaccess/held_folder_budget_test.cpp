#include "fsaccess/held_folder_budget.hpp"

#include <gtest/gtest.h>

#include <cstddef>

#include "common/fatal.hpp"

namespace fsaccess {
namespace {

TEST(HeldFolderBudget, TheOldestHolderIsTheFirstThatStillHolds) {
  HeldFolderBudget<std::size_t> held;
  EXPECT_TRUE(held.empty());
  for (std::size_t level = 0; level < max_held_folders; ++level) held.hold(level);
  EXPECT_TRUE(held.full());
  EXPECT_EQ(held.oldest(), 0u);
  held.release(1);  // from the middle: the order of the others stays
  held.release(0);
  EXPECT_EQ(held.oldest(), 2u);
  held.release(0);  // holds nothing: no change
  EXPECT_EQ(held.size(), max_held_folders - 2);
  held.hold(0);  // a new take is the newest
  for (std::size_t level = 2; level < max_held_folders; ++level) held.release(level);
  EXPECT_EQ(held.oldest(), 0u);
  EXPECT_EQ(held.size(), 1u);
}

TEST(HeldFolderBudget, TakingBeyondTheBoundIsFatal) {
  HeldFolderBudget<std::size_t> held;
  for (std::size_t level = 0; level < max_held_folders; ++level) held.hold(level);
  EXPECT_THROW(held.hold(max_held_folders), common::Fatal);
}

}  // namespace
}  // namespace fsaccess
