/*
 * Checks that NumericCast passes sizes up to 0xFFFFFFFF unchanged and throws OutOfRange above
 * that.
 */
#include "zu/core/NumericCast.h"

#include <gtest/gtest.h>

#include <cstring>

#include "zu/core/Exception.h"

namespace {

using zu::core::NumericCast;

TEST(NumericCast, ValuesThatFitPassUnchanged)
{
    const std::size_t values[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (std::size_t v : values) {
        EXPECT_EQ(NumericCast(v), static_cast<uint32_t>(v)) << v;
    }
}

TEST(NumericCast, ValuesThatDoNotFitThrowOutOfRangeFromItsOwnUnit)
{
    // Plain truncation would turn these into 0, 1 and 0xFFFFFFFF, all plausible results, so only
    // the exception reveals the loss. The constants need a 64-bit size_t to compile.
    const std::size_t values[] = {std::size_t{0x100000000u}, std::size_t{0x100000001u}, SIZE_MAX};
    for (std::size_t v : values) {
        try {
            NumericCast(v);
            ADD_FAILURE() << "no exception for " << v;
        } catch (const zu::core::exception::OutOfRange& e) {
            EXPECT_STREQ(e.what(), "Out of range");
            EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x8ABC7007u);
            EXPECT_STREQ(e.file(), "zu/core/NumericCast.cpp");
            EXPECT_GT(e.line(), 0);
        }
    }
}

}  // namespace
