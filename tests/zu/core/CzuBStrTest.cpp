#include "zu/core/CzuBStr.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "BStrTestUtil.h"

namespace {

using zu::core::CzuBStrOwner;
using zutest::MakeBStr;

// A copy would free the one string twice.
static_assert(!std::is_copy_constructible<CzuBStrOwner>::value, "owns its string alone");
static_assert(!std::is_copy_assignable<CzuBStrOwner>::value, "owns its string alone");

TEST(CzuBStr, LengthOfNullIsZero)
{
    EXPECT_EQ(BStrLength(nullptr), 0u);
}

TEST(CzuBStr, LengthIsTheLengthWordNotTheTerminator)
{
    const struct {
        const wchar_t* units;
        uint32_t length;
    } cases[] = {{L"", 0}, {L"a", 1}, {L"horlo", 5}, {L"a\0b", 3}};
    for (const auto& c : cases) {
        CzuBStr s = MakeBStr(c.units, c.length);
        EXPECT_EQ(BStrLength(s), c.length);
        BStrFree(s);
        EXPECT_EQ(s, nullptr);
    }
}

TEST(CzuBStr, FreeOfNullDoesNothing)
{
    CzuBStr s = nullptr;
    BStrFree(s);
    EXPECT_EQ(s, nullptr);
}

TEST(CzuBStr, FreeTwiceFreesOnce)
{
    CzuBStr s = MakeBStr(L"x", 1);
    BStrFree(s);
    EXPECT_EQ(s, nullptr);
    BStrFree(s);  // a second free is a no-op (ASan would report a double free)
    EXPECT_EQ(s, nullptr);
}

TEST(CzuBStrOwner, StartsNullAndServesAsOutputParameter)
{
    CzuBStrOwner owner;
    EXPECT_EQ(owner.get(), nullptr);
    EXPECT_EQ(owner.length(), 0u);
    *owner.address() = MakeBStr(L"abc", 3);  // as a library call would
    EXPECT_STREQ(owner.get(), L"abc");
    EXPECT_EQ(owner.length(), 3u);
    // The destructor frees it; LeakSanitizer reports it otherwise.
}

TEST(CzuBStrOwner, ResetFreesAndCanBeRepeated)
{
    CzuBStrOwner owner;
    *owner.address() = MakeBStr(L"abc", 3);
    owner.reset();
    EXPECT_EQ(owner.get(), nullptr);
    owner.reset();
    EXPECT_EQ(owner.get(), nullptr);
    *owner.address() = MakeBStr(L"de", 2);
    EXPECT_EQ(owner.length(), 2u);
}

}  // namespace
