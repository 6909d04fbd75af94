#include "common/allocation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace common {
namespace {

void* volatile kept = nullptr;

TEST(AllocationDeathTest, ARefusedAllocationReportsItsSizeAndAborts) {
  detail::keep_allocation_functions();
  // Far more than any address space holds, so the refusal is immediate.
  constexpr std::size_t huge = SIZE_MAX / 4;
  EXPECT_DEATH(kept = ::operator new(huge),
               "memory allocation of " + std::to_string(huge) + " bytes failed");
}

TEST(Allocation, NothrowAndAlignedFormsKeepTheirContracts) {
  EXPECT_EQ(::operator new(SIZE_MAX / 4, std::nothrow), nullptr);
  for (const std::size_t alignment : {16u, 64u, 4096u}) {
    // clang-format off: clang-format 14 writes "::operator new (".
    void* block = ::operator new (100, std::align_val_t{alignment});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
    ::operator delete (block, std::align_val_t{alignment});
    // clang-format on
  }
}

}  // namespace
}  // namespace common
