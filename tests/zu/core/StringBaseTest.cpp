#include "zu/core/StringBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "BStrTestUtil.h"

namespace {

using zu::core::WideString;

std::wstring Content(const WideString& s)
{
    return std::wstring(s.data(), s.length());
}

void ExpectWellFormed(const WideString& s)
{
    ASSERT_NE(s.data(), nullptr);
    EXPECT_EQ(s.data()[s.length()], L'\0');
    EXPECT_LE(s.length(), s.capacity());
}

std::wstring Units(std::size_t n)
{
    std::wstring w;
    for (std::size_t i = 0; i < n; ++i) w.push_back(static_cast<wchar_t>(L'a' + i % 26));
    return w;
}

TEST(StringBase, DefaultIsEmptyWithOneZeroUnit)
{
    WideString s;
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.capacity(), 0u);
    ASSERT_NE(s.data(), nullptr);
    EXPECT_EQ(s.data()[0], L'\0');
}

// Each step assigns a string of `length` units to the same object and checks
// the capacity it ends with: grow when capacity < n, shrink when capacity > 2n,
// keep otherwise, and always to exactly n.
struct CapacityStep {
    std::size_t length;
    std::size_t capacityAfter;
};

TEST(StringBase, CapacityRuleGrowsKeepsAndShrinks)
{
    const std::vector<CapacityStep> steps = {
        {3, 3},            // capacity 0 < 3: grow to 3
        {10, 10},          // 3 < 10: grow to exactly 10
        {6, 10},           // 10 <= 12: keep
        {5, 10},           // 10 == 2 * 5: keep
        {4, 4},            // 10 > 8: shrink to exactly 4
        {4, 4},            // same size: keep
        {2, 4},            // 4 == 2 * 2: keep
        {1, 1},            // 4 > 2: shrink
        {1, 1},   {0, 0},  // 1 > 0: shrink to the one terminator unit
        {0, 0},            // 0 is not > 0: keep
        {7, 7},
    };
    WideString s;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::wstring src = Units(steps[i].length);
        s.assign(src.data(), src.size());
        EXPECT_EQ(s.capacity(), steps[i].capacityAfter) << "step " << i;
        EXPECT_EQ(Content(s), src) << "step " << i;
        ExpectWellFormed(s);
    }
}

TEST(StringBase, KeptBufferIsReusedInPlace)
{
    WideString s;
    s.assign(L"0123456789", 10);
    const wchar_t* before = s.data();
    s.assign(L"abcdef", 6);
    EXPECT_EQ(s.data(), before);
    EXPECT_EQ(Content(s), L"abcdef");
    EXPECT_EQ(s.data()[6], L'\0');
}

TEST(StringBase, NullPointerGivesEmpty)
{
    WideString s;
    s.assign(L"abc", 3);
    s.assign(nullptr, 5);
    EXPECT_EQ(s.length(), 0u);
    ExpectWellFormed(s);
    s.assign(L"abc", 3);
    s.assign(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(s.length(), 0u);
    ExpectWellFormed(s);
}

TEST(StringBase, AssignFromOwnDataDoesNothing)
{
    WideString s;
    s.assign(L"0123456789", 10);
    const wchar_t* before = s.data();
    s.assign(s.data(), 2);  // would shrink if it were acted on
    EXPECT_EQ(s.data(), before);
    EXPECT_EQ(Content(s), L"0123456789");
    EXPECT_EQ(s.capacity(), 10u);
    s.assign(s.data());
    EXPECT_EQ(Content(s), L"0123456789");
}

TEST(StringBase, AssignFromInsideOwnBufferKeepsTheSource)
{
    WideString s;
    s.assign(L"0123456789", 10);
    s.assign(s.data() + 1, 6);  // kept buffer, overlapping copy
    EXPECT_EQ(Content(s), L"123456");
    EXPECT_EQ(s.capacity(), 10u);
    s.assign(s.data() + 3, 2);  // shrinks while the source lies in the buffer
    EXPECT_EQ(Content(s), L"45");
    EXPECT_EQ(s.capacity(), 2u);
    ExpectWellFormed(s);
}

TEST(StringBase, NulTerminatedAssignUsesWcslen)
{
    const struct {
        const wchar_t* text;
        std::wstring expected;
    } cases[] = {{L"", L""},
                 {L"x", L"x"},
                 {L"horlo://localhost/system", L"horlo://localhost/system"},
                 {L"ab\0cd", L"ab"}};
    for (const auto& c : cases) {
        WideString s;
        s.assign(L"previous content", 16);
        s.assign(c.text);
        EXPECT_EQ(Content(s), c.expected);
        const std::size_t n = c.expected.size();
        EXPECT_EQ(s.capacity(), (n > 16 || 16 > 2 * n) ? n : 16u);
        ExpectWellFormed(s);
    }
}

TEST(StringBase, EmbeddedZeroUnitsKeptByCountedAssign)
{
    const wchar_t units[] = {L'a', 0, L'b'};
    WideString s;
    s.assign(units, 3);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(Content(s), std::wstring(units, 3));
}

TEST(StringBase, FromNullCzuBStrIsEmpty)
{
    WideString s(static_cast<CzuBStr>(nullptr));
    EXPECT_EQ(s.length(), 0u);
    ExpectWellFormed(s);
}

TEST(StringBase, FromCzuBStrStopsAtFirstZeroNotAtLengthWord)
{
    const struct {
        std::wstring units;  // stored with this length word
        std::wstring expected;
    } cases[] = {
        {L"", L""},
        {L"abc", L"abc"},
        {std::wstring(L"ab\0cd", 5), L"ab"},
        {std::wstring(L"\0xyz", 4), L""},
    };
    for (const auto& c : cases) {
        CzuBStr b = zutest::MakeBStr(c.units.data(), static_cast<uint32_t>(c.units.size()));
        {
            WideString s(b);
            EXPECT_EQ(Content(s), c.expected);
            ExpectWellFormed(s);
        }
        BStrFree(b);  // the StringBase copied; the receiver still owns b
    }
}

TEST(StringBase, FailedGrowthThrowsBadAllocAndKeepsContent)
{
    WideString s;
    s.assign(L"kept", 4);
    const wchar_t source[] = L"never read";
    // Too large for any realloc, though its byte count still fits a size_t.
    EXPECT_THROW(s.assign(source, SIZE_MAX / sizeof(wchar_t) / 2), std::bad_alloc);
    EXPECT_EQ(Content(s), L"kept");
    EXPECT_EQ(s.capacity(), 4u);
    ExpectWellFormed(s);
}

TEST(StringBase, SizesAtTheOverflowEdgeThrowBadAllocAndKeepContent)
{
    WideString s;
    s.assign(L"kept", 4);
    const wchar_t source[] = L"never read";
    // (n + 1) * sizeof(wchar_t) overflows for the first two; the last fits
    // exactly and fails in realloc.
    for (std::size_t n : {SIZE_MAX, SIZE_MAX / sizeof(wchar_t), SIZE_MAX / sizeof(wchar_t) - 1}) {
        EXPECT_THROW(s.assign(source, n), std::bad_alloc) << n;
        EXPECT_EQ(Content(s), L"kept");
    }
}

}  // namespace
