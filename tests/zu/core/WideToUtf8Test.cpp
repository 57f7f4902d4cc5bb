/*
 * Checks the wide to UTF-8 encoder at each of its levels: one code point, the encoded length of a
 * range, the forms that fill a std::string, and the range form that writes into a caller's buffer.
 * One table supplies code points and bytes to the first three, and its encodable rows are decoded
 * again to tie both directions together. Values from 0x80000000 up have no encoding: the
 * single-code-point call returns -1 for them, while the others count or write one '?' and go on.
 * The remaining tests cover limits, short buffers and bad pointers.
 */
#include "zu/core/WideToUtf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Utf8TestUtil.h"
#include "zu/core/Exception.h"
#include "zu/core/StringBase.h"
#include "zu/core/Utf8ToWide.h"

namespace {

namespace zc = zu::core;
namespace ex = zu::core::exception;
using zutest::Bytes;
using zutest::Hex;
using zutest::Wide;

// For rows with length -1 the bytes are still one '?', so the size of bytes, not length, is what
// the string and length functions must produce.
struct EncodeCase {
    uint32_t cp;
    int length;         // EncodeUtf8CodePoint's result
    std::string bytes;  // what WideToUtf8 writes ("?" for -1)
};

// Rows stand on both sides of each step in length: 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF and
// 0x7FFFFFFF are the last values for one to six bytes. 0x20AC splits into the bit groups 0010,
// 000010 and 101100, which gives E2 82 AC.
const std::vector<EncodeCase>& EncodeCases()
{
    static const std::vector<EncodeCase> cases = {
        {0x00, 1, Bytes({0x00})},
        {0x41, 1, "A"},
        {0x7F, 1, Bytes({0x7F})},
        {0x80, 2, Bytes({0xC2, 0x80})},
        {0xE9, 2, Bytes({0xC3, 0xA9})},
        {0x7FF, 2, Bytes({0xDF, 0xBF})},
        {0x800, 3, Bytes({0xE0, 0xA0, 0x80})},
        {0x20AC, 3, Bytes({0xE2, 0x82, 0xAC})},
        {0xD800, 3, Bytes({0xED, 0xA0, 0x80})},  // surrogates pass through
        {0xFFFF, 3, Bytes({0xEF, 0xBF, 0xBF})},
        {0x10000, 4, Bytes({0xF0, 0x90, 0x80, 0x80})},
        {0x10FFFF, 4, Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {0x110000, 4, Bytes({0xF4, 0x90, 0x80, 0x80})},
        {0x1FFFFF, 4, Bytes({0xF7, 0xBF, 0xBF, 0xBF})},
        {0x200000, 5, Bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {0x3FFFFFF, 5, Bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
        {0x4000000, 6, Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
        {0x7FFFFFFF, 6, Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        {0x80000000, -1, "?"},
        {0xFFFFFFFE, -1, "?"},
        {0xFFFFFFFF, -1, "?"},
    };
    return cases;
}

void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << "U+" << std::hex << c.cp;
}

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, SingleCodePoint)
{
    const EncodeCase& c = GetParam();
    // Asking for the length alone needs no buffer, so null pointers are accepted.
    EXPECT_EQ(zc::EncodeUtf8CodePoint(nullptr, nullptr, c.cp, true), c.length);
    // The longest encoding is 6 bytes, so at least two markers remain and buffer[c.length] is
    // always inside the array.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(zc::EncodeUtf8CodePoint(buffer, buffer + 8, c.cp, false), c.length);
    if (c.length > 0) {
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.length)), c.bytes)
            << std::hex << c.cp;
        EXPECT_EQ(buffer[c.length], '#');
        // Exactly sized room is enough, one byte less is -2 and writes nothing.
        std::unique_ptr<char[]> exact(new char[static_cast<std::size_t>(c.length)]);
        EXPECT_EQ(zc::EncodeUtf8CodePoint(exact.get(), exact.get() + c.length, c.cp, false),
                  c.length);
        // The earlier call left its bytes here; the markers must be back before a check that
        // nothing was written.
        std::memset(buffer, '#', sizeof buffer);
        // For a one-byte code point this is an empty range, so -2 also covers having no room at
        // all.
        EXPECT_EQ(zc::EncodeUtf8CodePoint(buffer, buffer + c.length - 1, c.cp, false), -2);
        EXPECT_EQ(std::string(buffer, 8), std::string(8, '#'));
        // lengthOnly writes nothing even with room.
        EXPECT_EQ(zc::EncodeUtf8CodePoint(buffer, buffer + 8, c.cp, true), c.length);
        EXPECT_EQ(std::string(buffer, 8), std::string(8, '#'));
    } else {
        EXPECT_EQ(std::string(buffer, 8), std::string(8, '#')) << "-1 writes nothing";
        // Whether the value can be encoded is decided before the room is looked at, which lets a
        // caller replace the unit instead of asking for a larger buffer.
        EXPECT_EQ(zc::EncodeUtf8CodePoint(buffer, buffer, c.cp, false), -1) << "-1 before -2";
    }
}

TEST_P(EncodeTable, StringFormsAndLength)
{
    const EncodeCase& c = GetParam();
    // The trailing zero lets one array serve the range, the counted and the NUL-terminated forms.
    const wchar_t unit[] = {static_cast<wchar_t>(c.cp), 0};
    EXPECT_EQ(zc::Utf8EncodedLength(unit, unit + 1, SIZE_MAX), c.bytes.size());
    zc::WideString ws;
    ws.assign(unit, 1);
    std::string out = "previous";
    EXPECT_EQ(&zc::WideToUtf8(ws, out), &out);
    EXPECT_EQ(out, c.bytes) << Hex(out);
    // A zero unit is the terminator in this form and would give an empty string, not one zero
    // byte.
    if (c.cp != 0) {
        out = "previous";
        EXPECT_EQ(&zc::WideToUtf8(unit, out), &out);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST_P(EncodeTable, RoundTripsThroughDecode)
{
    const EncodeCase& c = GetParam();
    // These rows hold '?', which would decode to 0x3F and not to the original value.
    if (c.length < 0) return;
    std::wstring back;
    zc::Utf8ToWide(c.bytes.data(), c.bytes.size(), back);
    EXPECT_EQ(back, Wide({c.cp}));
}

INSTANTIATE_TEST_SUITE_P(Utf8, EncodeTable, ::testing::ValuesIn(EncodeCases()));

TEST(WideToUtf8, EmptyInputsGiveEmptyString)
{
    std::string out = "previous";
    zc::WideString empty;
    zc::WideToUtf8(empty, out);
    EXPECT_TRUE(out.empty());
    out = "previous";
    zc::WideToUtf8(L"", out);
    EXPECT_TRUE(out.empty());
    out = "previous";
    // The cast gives the null the type of the NUL-terminated form, which treats it as empty text.
    zc::WideToUtf8(static_cast<const wchar_t*>(nullptr), out);
    EXPECT_TRUE(out.empty());
}

TEST(WideToUtf8, StringBaseFormUsesStoredLengthIncludingZeroUnits)
{
    const wchar_t units[] = {L'a', 0, L'b'};
    zc::WideString ws;
    // The count is given explicitly, so the zero in the middle becomes part of the stored length.
    ws.assign(units, 3);
    std::string out;
    zc::WideToUtf8(ws, out);
    EXPECT_EQ(out, std::string("a\0b", 3));
}

TEST(WideToUtf8, NulTerminatedFormStopsAtZero)
{
    std::string out;
    // The literal has five units before its terminator, but only the two before the first zero are
    // converted.
    zc::WideToUtf8(L"ab\0cd", out);
    EXPECT_EQ(out, "ab");
}

TEST(WideToUtf8, MixedTextWithUnencodableUnits)
{
    const std::wstring w = Wide({0x41, 0xE9, 0x80000000, 0x20AC, 0xFFFFFFFF, 0x7FFFFFFF});
    std::string out;
    zc::WideToUtf8(w.c_str(), out);
    EXPECT_EQ(out, Bytes({0x41, 0xC3, 0xA9, '?', 0xE2, 0x82, 0xAC, '?', 0xFD, 0xBF, 0xBF, 0xBF,
                          0xBF, 0xBF}));
    // The length function must count each '?' as one byte, or a buffer sized by it would not match
    // what is written: 1 + 2 + 1 + 3 + 1 + 6 = 14.
    EXPECT_EQ(zc::Utf8EncodedLength(w.data(), w.data() + w.size(), SIZE_MAX), out.size());
}

TEST(WideToUtf8, EncodedLengthStopsBeforeTheUnitPastTheLimit)
{
    const std::wstring w = Wide({0x41, 0x20AC, 0x42, 0x80000000});  // 1 + 3 + 1 + 1
    const wchar_t* f = w.data();
    const wchar_t* l = f + w.size();
    // The running totals are 1, 4, 5 and 6. With limit 3 the second unit would make 4, so counting
    // stops at 1, although the one-byte 0x42 after it would still fit. The result is the length of
    // a prefix, never of a selection.
    const struct {
        std::size_t limit;
        std::size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {SIZE_MAX, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(zc::Utf8EncodedLength(f, l, c.limit), c.expected) << c.limit;
    }
    EXPECT_EQ(zc::Utf8EncodedLength(nullptr, l, SIZE_MAX), 0u);
    EXPECT_EQ(zc::Utf8EncodedLength(f, f, SIZE_MAX), 0u);
    // A reversed range simply has length 0 here, whereas the range form of WideToUtf8 throws for
    // it.
    EXPECT_EQ(zc::Utf8EncodedLength(l, f, SIZE_MAX), 0u);
}

TEST(WideToUtf8, EncodedLengthNeverWrapsNearTheLargestLimit)
{
    const std::wstring w = Wide({0x7FFFFFFF, 0x7FFFFFFF});
    EXPECT_EQ(zc::Utf8EncodedLength(w.data(), w.data() + 2, SIZE_MAX), 12u);
    // The second unit would bring the total to 12, one over the limit, so only the first one
    // counts.
    EXPECT_EQ(zc::Utf8EncodedLength(w.data(), w.data() + 2, 11), 6u);
}

TEST(WideToUtf8, RangeUnitThatDoesNotFitIsNotConsumedAndOverflows)
{
    const std::wstring w = Wide({0x20AC});
    char buffer[2] = {'#', '#'};
    try {
        zc::WideToUtf8(w.data(), w.data() + 1, buffer, buffer + 2);
        FAIL() << "no exception";
    } catch (const ex::BufferOverflow& e) {
        EXPECT_STREQ(e.file(), "zu/core/WideToUtf8.cpp");
        EXPECT_GT(e.line(), 0);
    }
    // The three bytes of 0x20AC do not fit in two, and no part of them is written.
    EXPECT_EQ(std::string(buffer, 2), "##");
}

TEST(WideToUtf8, RangeWritesWhatFitsThenOverflows)
{
    const std::wstring w = Wide({0x41, 0xE9, 0x20AC});
    // The first two units take 1 + 2 bytes. Two bytes remain for 0x20AC, which needs three, so the
    // overflow leaves them as they were.
    char buffer[5];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_THROW(zc::WideToUtf8(w.data(), w.data() + w.size(), buffer, buffer + 5),
                 ex::BufferOverflow);
    EXPECT_EQ(std::string(buffer, 5), Bytes({0x41, 0xC3, 0xA9, '#', '#'}));
}

TEST(WideToUtf8, QuestionMarkNeedsOneByteOfRoom)
{
    const std::wstring w = Wide({0x41, 0x80000000});
    char buffer[2];
    EXPECT_EQ(zc::WideToUtf8(w.data(), w.data() + 2, buffer, buffer + 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "A?");
    // The 'A' takes the only byte, and the replacement for the second unit overflows like any
    // other output.
    EXPECT_THROW(zc::WideToUtf8(w.data(), w.data() + 2, buffer, buffer + 1), ex::BufferOverflow);
}

TEST(WideToUtf8, RangeReturnsCountAndWritesNoTerminator)
{
    // Two units give three bytes. The return value is the only sign of where the text ends, since
    // the byte after it keeps its marker.
    const std::wstring w = Wide({0x41, 0xE9});
    char buffer[6];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(zc::WideToUtf8(w.data(), w.data() + 2, buffer, buffer + 6), 3u);
    EXPECT_EQ(std::string(buffer, 6), Bytes({0x41, 0xC3, 0xA9, '#', '#', '#'}));
}

TEST(WideToUtf8, NullOrReversedOutputIsInvalidArgumentEvenForEmptyInput)
{
    const wchar_t in[] = {L'A'};
    char buffer[4];
    const struct {
        const wchar_t* first;
        const wchar_t* last;
        char* out;
        char* outEnd;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr},
        {in, in, nullptr, nullptr},
        {in, in + 1, nullptr, buffer + 4},
        {in, in + 1, buffer + 1, buffer},
    };
    // The bad output has to be noticed first: the opening two rows have nothing to convert and
    // would otherwise return 0.
    for (const auto& c : cases) {
        try {
            zc::WideToUtf8(c.first, c.last, c.out, c.outEnd);
            ADD_FAILURE() << "no exception";
        } catch (const ex::InvalidArgument& e) {
            EXPECT_STREQ(e.what(), "Invalid argument(s)");
            EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x8ABC700Fu);
            EXPECT_STREQ(e.file(), "zu/core/WideToUtf8.cpp");
        }
    }
}

TEST(WideToUtf8, NullInputReturnsZeroAndReversedInputIsInvalidArgument)
{
    const wchar_t in[] = {L'A', L'B'};
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(zc::WideToUtf8(nullptr, nullptr, buffer, buffer + 4), 0u);
    // Null input needs no room, so an empty output range is enough.
    EXPECT_EQ(zc::WideToUtf8(nullptr, nullptr, buffer, buffer), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_THROW(zc::WideToUtf8(in + 2, in, buffer, buffer + 4), ex::InvalidArgument);
}

TEST(WideToUtf8, ExampleTextRoundTrips)
{
    const std::string utf8 = Bytes({0x41, 0xC3, 0xA9});
    std::wstring wide;
    zc::Utf8ToWide(utf8.data(), utf8.size(), wide);
    EXPECT_EQ(wide, Wide({0x41, 0xE9}));
    std::string back;
    // The NUL-terminated form is sufficient because this text has no zero unit.
    zc::WideToUtf8(wide.c_str(), back);
    EXPECT_EQ(back, utf8);
}

}  // namespace
