/*
 * Checks that the allocation wrappers report exhaustion by throwing std::bad_alloc instead of
 * returning null, and that blocks keep their content across growth and failed growth.
 */
#include "zu/core/Alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using zu::core::Allocate;
using zu::core::Free;
using zu::core::Reallocate;

// Larger than any address space: malloc and realloc must fail.
constexpr std::size_t kImpossible = SIZE_MAX / 2;

TEST(Alloc, AllocateGivesUsableBlocks)
{
    // Size 0 is included because it too must give a non-null block, which plain malloc does not
    // promise.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{1} << 20}) {
        void* block = Allocate(n);
        ASSERT_NE(block, nullptr) << n;
        std::memset(block, 0x5A, n);
        Free(block);
    }
}

TEST(Alloc, AllocateThrowsBadAllocOnExhaustion)
{
    EXPECT_THROW(Allocate(kImpossible), std::bad_alloc);
}

TEST(Alloc, ReallocateGrowsAndKeepsContent)
{
    // A null block makes Reallocate act as a first allocation. Four bytes hold "abc" and its
    // terminator.
    char* block = static_cast<char*>(Reallocate(nullptr, 4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(Reallocate(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    Free(block);
}

TEST(Alloc, FailedReallocateThrowsAndLeavesBlockUntouched)
{
    char* block = static_cast<char*>(Allocate(8));
    std::memcpy(block, "kept!", 6);
    EXPECT_THROW(Reallocate(block, kImpossible), std::bad_alloc);
    EXPECT_STREQ(block, "kept!");  // still ours, still intact
    Free(block);
}

TEST(Alloc, ReallocateToZeroDoesNotThrowAndFreeTakesWhatItGives)
{
    void* block = Allocate(16);
    void* result = nullptr;
    EXPECT_NO_THROW(result = Reallocate(block, 0));
    // Only the returned pointer may be freed here; block is no longer valid after the call.
    Free(result);   // null (block freed) or a minimal block
    Free(nullptr);  // whichever the C library gave above
}

}  // namespace
