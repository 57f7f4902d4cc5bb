// Size and count of the result array at the limits of the host's 32-bit count.
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "provider/NameArrayLayout.h"

namespace {

using horlo::NameArrayLayout;

constexpr std::size_t kInt32Max = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

TEST(NameArrayLayoutTest, CountsTheNamesAndTheTrailingPair)
{
    struct Case {
        std::size_t names;
        std::size_t bytes;
        int32_t count;
    };
    // Each name adds 8 bytes and 1 to the count, on top of 24 bytes and 2: five names give 5 * 8 +
    // 24 = 64 bytes and a count of 7. The last row reaches the largest int32_t count.
    const Case cases[] = {
        {0, 24, 2},
        {1, 32, 3},
        {5, 64, 7},
        {kInt32Max - 2, 8 * (kInt32Max - 2) + 24, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const NameArrayLayout layout = NameArrayLayout::For(c.names);
        EXPECT_EQ(c.bytes, layout.bytes);
        EXPECT_EQ(c.count, layout.count);
    }
}

TEST(NameArrayLayoutTest, RefusesListsTheHostCannotCount)
{
    // With a 64-bit size_t, max / 8 names would wrap to 16 bytes and max - 1 names to a count of
    // 0, so a check made after the arithmetic could miss them.
    const std::size_t tooMany[] = {
        kInt32Max - 1,  // count would be 2^31
        kInt32Max,
        std::numeric_limits<std::size_t>::max() / 8,  // size would wrap
        std::numeric_limits<std::size_t>::max() - 1,  // count would wrap
        std::numeric_limits<std::size_t>::max(),
    };
    for (std::size_t names : tooMany) {
        SCOPED_TRACE(names);
        EXPECT_THROW(NameArrayLayout::For(names), std::length_error);
    }
}

}  // namespace
