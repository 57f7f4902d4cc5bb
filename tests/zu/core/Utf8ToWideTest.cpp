/*
 * Runs the UTF-8 to wide decoder through one table of byte strings and compares four ways in: the
 * string form, the counting form, the range form and the decoder for a single sequence. A row
 * gives the verdict and the units expected, so the four must agree on what is valid and on how
 * many code points there are. Single tests then cover what a row cannot hold: null and reversed
 * pointers, short buffers, which error wins, and the details an exception carries. A second table
 * drives the helper that picks the cut in an overlong input. Values up to 0x7FFFFFFF are expected
 * in one wchar_t, so the tables need a 32-bit wchar_t.
 */
#include "zu/core/Utf8ToWide.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Utf8TestUtil.h"
#include "zu/core/Exception.h"

namespace {

namespace zc = zu::core;
namespace ex = zu::core::exception;
using zutest::Bytes;
using zutest::ExactCopy;
using zutest::Hex;
using zutest::Wide;

// units has one element per code point, so its size is also the count that CountForm expects.
// Invalid rows leave it empty and no test reads it for them.
struct DecodeCase {
    std::string bytes;
    bool valid;
    std::wstring units;  // when valid
};

// Rows sit at the edges of each sequence length: the smallest and largest value, and the overlong
// form just below. For three bytes, E0 A0 80 carries 0x20 << 6 = 0x800, the first value that needs
// them, while E0 9F BF carries 0x7FF, which fits in two bytes and is therefore refused.
const std::vector<DecodeCase>& DecodeCases()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<DecodeCase> cases = {
        {"", true, L""},
        {"A", true, Wide({0x41})},
        {Bytes({0x00}), true, Wide({0x00})},
        {Bytes({0x41, 0xC3, 0xA9}), true, Wide({0x41, 0xE9})},
        {Bytes({0x7F}), true, Wide({0x7F})},
        // Two bytes.
        {Bytes({0xC0, 0x80}), false, {}},  // overlong NUL
        {Bytes({0xC1, 0xBF}), false, {}},  // overlong 0x7F
        {Bytes({0xC2, 0x80}), true, Wide({0x80})},
        {Bytes({0xDF, 0xBF}), true, Wide({0x7FF})},
        {Bytes({0xC2, 0x41}), false, {}},  // second byte not a continuation
        {Bytes({0xC2, 0xC2}), false, {}},
        {Bytes({0xC2}), false, {}},  // truncated at the end
        // Three bytes.
        {Bytes({0xE0, 0x9F, 0xBF}), false, {}},  // overlong
        {Bytes({0xE0, 0xA0, 0x80}), true, Wide({0x800})},
        {Bytes({0xE2, 0x82, 0xAC}), true, Wide({0x20AC})},
        {Bytes({0xED, 0xA0, 0x80}), true, Wide({0xD800})},  // no surrogate check
        {Bytes({0xED, 0xBF, 0xBF}), true, Wide({0xDFFF})},
        {Bytes({0xEF, 0xBF, 0xBF}), true, Wide({0xFFFF})},
        {Bytes({0xE2, 0x82}), false, {}},        // truncated at the end
        {Bytes({0xE2, 0x82, 0x41}), false, {}},  // third byte not a continuation
        {Bytes({0xE2, 0x41, 0x82}), false, {}},
        // Four bytes.
        {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false, {}},  // overlong
        {Bytes({0xF0, 0x90, 0x80, 0x80}), true, Wide({0x10000})},
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true, Wide({0x10FFFF})},
        {Bytes({0xF4, 0x90, 0x80, 0x80}), true, Wide({0x110000})},  // above 0x10FFFF passes
        {Bytes({0xF7, 0xBF, 0xBF, 0xBF}), true, Wide({0x1FFFFF})},
        {Bytes({0xF0, 0x90, 0x80}), false, {}},
        // Five bytes.
        {Bytes({0xF8, 0x87, 0xBF, 0xBF, 0xBF}), false, {}},  // overlong
        {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), true, Wide({0x200000})},
        {Bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF}), true, Wide({0x3FFFFFF})},
        {Bytes({0xF8, 0x88, 0x80, 0x80}), false, {}},
        // Six bytes.
        {Bytes({0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}), false, {}},  // overlong
        {Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), true, Wide({0x4000000})},
        {Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), true, Wide({0x7FFFFFFF})},
        {Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF}), false, {}},
        {Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0x00}), false, {}},  // NUL ends the check
        // Never a lead byte.
        {Bytes({0x80}), false, {}},
        {Bytes({0xBF}), false, {}},
        {Bytes({0xFE}), false, {}},
        {Bytes({0xFF}), false, {}},
        {Bytes({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), false, {}},
        // Errors after valid text.
        {Bytes({0x41, 0x42, 0x80}), false, {}},
        {Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82}), false, {}},
        // Mixed valid text, every length.
        {Bytes({0x24, 0xC2, 0xA2, 0xE2, 0x82, 0xAC, 0xF0, 0x90, 0x8D, 0x88, 0xF8,
                0x88, 0x80, 0x80, 0x80, 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}),
         true, Wide({0x24, 0xA2, 0x20AC, 0x10348, 0x200000, 0x7FFFFFFF})},
    };
    return cases;
}

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of DecodeCase.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << Hex(c.bytes) << (c.valid ? " valid" : " invalid");
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// For valid rows the result must replace the old text, also when the input is empty, and the
// returned reference must be the string passed in.
TEST_P(DecodeTable, StringForm)
{
    const DecodeCase& c = GetParam();
    const ExactCopy in(c.bytes);
    std::wstring out = L"previous";
    if (c.valid) {
        EXPECT_EQ(&zc::Utf8ToWide(in.begin(), in.size(), out), &out);
        EXPECT_EQ(out, c.units) << Hex(c.bytes);
    } else {
        EXPECT_THROW(zc::Utf8ToWide(in.begin(), in.size(), out), ex::InvalidSequence)
            << Hex(c.bytes);
    }
}

// Counting validates as strictly as decoding: a row with good text before the error, such as 41 42
// 80, must throw and not return the 2 code points before it.
TEST_P(DecodeTable, CountForm)
{
    const DecodeCase& c = GetParam();
    const ExactCopy in(c.bytes);
    if (c.valid) {
        EXPECT_EQ(zc::CountUtf8CodePoints(in.begin(), in.end()), c.units.size()) << Hex(c.bytes);
    } else {
        EXPECT_THROW(zc::CountUtf8CodePoints(in.begin(), in.end()), ex::InvalidSequence)
            << Hex(c.bytes);
    }
}

TEST_P(DecodeTable, RangeFormIntoRoomyBuffer)
{
    const DecodeCase& c = GetParam();
    const ExactCopy in(c.bytes);
    // A sequence takes at least one byte per unit, so the result never exceeds the byte count. The
    // two extra units keep room from being the cause of a throw and leave a marker behind the
    // result.
    std::vector<wchar_t> buffer(c.bytes.size() + 2, L'#');
    wchar_t* first = buffer.data();
    wchar_t* last = first + buffer.size();
    if (c.valid) {
        const std::size_t n = zc::Utf8ToWide(in.begin(), in.end(), first, last);
        EXPECT_EQ(std::wstring(first, n), c.units) << Hex(c.bytes);
        EXPECT_EQ(buffer[n], L'#') << "no terminator is written";
    } else {
        EXPECT_THROW(zc::Utf8ToWide(in.begin(), in.end(), first, last), ex::InvalidSequence)
            << Hex(c.bytes);
    }
}

// Walks the input by the returned lengths, as a caller of the single-sequence function would, and
// asks for each sequence twice: first for the length only, then for the value. An empty input
// never enters the loop and so counts as valid with no units.
TEST_P(DecodeTable, SequenceBySequence)
{
    const DecodeCase& c = GetParam();
    const ExactCopy in(c.bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(in.begin());
    const auto* last = reinterpret_cast<const unsigned char*>(in.end());
    std::wstring units;
    bool threw = false;
    try {
        while (p != last) {
            // 123 is no expected result, so finding 0 afterwards proves that the call stored
            // something.
            int32_t lengthOnlyValue = 123;
            const int length = zc::DecodeUtf8Sequence(p, last, &lengthOnlyValue, true);
            EXPECT_EQ(lengthOnlyValue, 0) << "lengthOnly stores 0 and nothing else";
            int32_t value = 123;
            EXPECT_EQ(zc::DecodeUtf8Sequence(p, last, &value, false), length);
            // These checks must come before p moves. A length of 0 would repeat the loop forever,
            // and one beyond the remaining bytes would carry p past last, where p != last never
            // turns false.
            ASSERT_GE(length, 1);
            ASSERT_LE(length, 6);
            ASSERT_LE(length, last - p);
            units.push_back(static_cast<wchar_t>(value));
            p += length;
        }
    } catch (const ex::InvalidSequence&) {
        // p advances only after a success, so it still points at the failing sequence and the call
        // below meets the same bytes.
        threw = true;
        // Both modes validate alike.
        int32_t value = 123;
        EXPECT_THROW(zc::DecodeUtf8Sequence(p, last, &value, false), ex::InvalidSequence);
        EXPECT_EQ(value, 0) << "0 is stored before validation";
    }
    EXPECT_EQ(threw, !c.valid) << Hex(c.bytes);
    if (c.valid) {
        EXPECT_EQ(units, c.units);
    }
}

// Test names end in the row's index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Utf8, DecodeTable, ::testing::ValuesIn(DecodeCases()));

TEST(Utf8ToWide, DecodeSequenceAtOrPastLastIsInvalid)
{
    const unsigned char byte = 0x41;
    int32_t value = 99;
    // An empty range is an error here, not a sequence of length 0, so callers have to test for the
    // end before they call.
    EXPECT_THROW(zc::DecodeUtf8Sequence(&byte, &byte, &value, false), ex::InvalidSequence);
    EXPECT_EQ(value, 0);
    // With p beyond last, a test for equality alone would not stop the read.
    EXPECT_THROW(zc::DecodeUtf8Sequence(&byte + 1, &byte, &value, true), ex::InvalidSequence);
}

TEST(Utf8ToWide, SequenceIsNotReadPastLast)
{
    // The continuation bytes exist in memory but lie beyond last.
    const unsigned char bytes[] = {0xE2, 0x82, 0xAC};
    int32_t value;
    for (int n = 1; n < 3; ++n) {
        EXPECT_THROW(zc::DecodeUtf8Sequence(bytes, bytes + n, &value, false), ex::InvalidSequence)
            << n;
    }
    // Only the full range decodes: (0x2 << 12) | (0x02 << 6) | 0x2C = 0x20AC.
    EXPECT_EQ(zc::DecodeUtf8Sequence(bytes, bytes + 3, &value, false), 3);
    EXPECT_EQ(value, 0x20AC);
}

TEST(Utf8ToWide, EmptyStringYieldsEmptyWide)
{
    std::wstring out = L"previous";
    const std::string empty;
    EXPECT_NO_THROW(zc::Utf8ToWide(empty.data(), empty.size(), out));
    EXPECT_TRUE(out.empty());
    // Filled again so that the null call has to clear the string itself.
    out = L"previous";
    EXPECT_NO_THROW(zc::Utf8ToWide(nullptr, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(Utf8ToWide, CountOfNullIsZero)
{
    EXPECT_EQ(zc::CountUtf8CodePoints(nullptr, nullptr), 0u);
    const char x = 'x';
    // A null first decides alone: the result is 0 whatever last is, and nothing is thrown.
    EXPECT_EQ(zc::CountUtf8CodePoints(nullptr, &x), 0u);
}

// Seven bytes that decode to four units (1 + 2 + 3 + 1), so buffers of 3, 4 and 5 units are one
// short, exact and one over.
const std::string kFourCodePoints =
    zutest::Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x42});  // A é € B

TEST(Utf8ToWide, RangeIntoShortBufferWritesWhatFitsThenOverflows)
{
    const ExactCopy in(kFourCodePoints);
    wchar_t buffer[3] = {L'#', L'#', L'#'};
    try {
        zc::Utf8ToWide(in.begin(), in.end(), buffer, buffer + 3);
        FAIL() << "no exception";
    } catch (const ex::BufferOverflow& e) {
        EXPECT_STREQ(e.what(), "Buffer overflowed");
        // The constant has its top bit set and lies above the int32_t range, so the code is
        // compared as an unsigned bit pattern.
        EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x8ABC7017u);
        EXPECT_STREQ(e.file(), "zu/core/Utf8ToWide.cpp");
        EXPECT_GT(e.line(), 0);
    }
    // Units written before the overflow stay in the buffer; nothing is rolled back.
    EXPECT_EQ(std::wstring(buffer, 3), Wide({0x41, 0xE9, 0x20AC}));
}

TEST(Utf8ToWide, RangeIntoLargerBufferReturnsCountAndLeavesTheRest)
{
    const ExactCopy in(kFourCodePoints);
    wchar_t buffer[5] = {L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(zc::Utf8ToWide(in.begin(), in.end(), buffer, buffer + 5), 4u);
    EXPECT_EQ(std::wstring(buffer, 4), Wide({0x41, 0xE9, 0x20AC, 0x42}));
    EXPECT_EQ(buffer[4], L'#');
}

TEST(Utf8ToWide, RangeIntoExactBuffer)
{
    const ExactCopy in(kFourCodePoints);
    wchar_t buffer[4];
    // A full buffer is no overflow once the input is used up. The end of the input has to be
    // noticed before the lack of room.
    EXPECT_EQ(zc::Utf8ToWide(in.begin(), in.end(), buffer, buffer + 4), 4u);
}

TEST(Utf8ToWide, RangeIntoEmptyBufferWithInputOverflows)
{
    const ExactCopy in(kFourCodePoints);
    wchar_t buffer[1] = {L'#'};
    // An output range of zero units is a legal argument, so the failure is an overflow and not
    // InvalidArgument.
    EXPECT_THROW(zc::Utf8ToWide(in.begin(), in.end(), buffer, buffer), ex::BufferOverflow);
    EXPECT_EQ(buffer[0], L'#');
}

TEST(Utf8ToWide, OverflowIsReportedBeforeLaterInvalidInputIsSeen)
{
    // 41 and 42 fill both units before FF is reached. Room is checked before the next sequence is
    // decoded, otherwise this would be InvalidSequence.
    const std::string s = zutest::Bytes({0x41, 0x42, 0xFF});
    const ExactCopy in(s);
    wchar_t buffer[2];
    EXPECT_THROW(zc::Utf8ToWide(in.begin(), in.end(), buffer, buffer + 2), ex::BufferOverflow);
}

TEST(Utf8ToWide, InvalidSequenceCarriesItsTextCodeAndSite)
{
    const std::string s = zutest::Bytes({0xC0, 0x80});
    std::wstring out;
    try {
        zc::Utf8ToWide(s.data(), s.size(), out);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // Caught as std::exception to show that a caller who knows only the standard base gets the
        // text. The cast to a reference throws std::bad_cast, and so fails the test, if the type
        // does not derive from ex::Exception.
        EXPECT_STREQ(e.what(), "Invalid UTF8 encoding sequence");
        const auto& core = dynamic_cast<const ex::Exception&>(e);
        EXPECT_EQ(static_cast<uint32_t>(core.code()), 0x8ABC7030u);
        EXPECT_STREQ(core.file(), "zu/core/Utf8ToWide.cpp");
        EXPECT_GT(core.line(), 0);
    }
}

TEST(Utf8ToWide, NullOrReversedOutputIsInvalidArgumentEvenForEmptyInput)
{
    const char* in = "A";
    wchar_t buffer[2];
    // The output pointers are checked before the input is looked at. Rows one and five have null
    // input, which returns 0 with a good output range, yet they must throw here.
    const struct {
        const char* first;
        const char* last;
        wchar_t* outFirst;
        wchar_t* outLast;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr},   {in, in, nullptr, nullptr},
        {in, in + 1, nullptr, buffer + 2},      {in, in + 1, buffer + 1, buffer},
        {nullptr, nullptr, buffer + 2, buffer},
    };
    for (const auto& c : cases) {
        try {
            zc::Utf8ToWide(c.first, c.last, c.outFirst, c.outLast);
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no exception";
        } catch (const ex::InvalidArgument& e) {
            EXPECT_STREQ(e.what(), "Invalid argument(s)");
            EXPECT_EQ(static_cast<uint32_t>(e.code()), 0x8ABC700Fu);
        }
    }
}

TEST(Utf8ToWide, NullInputReturnsZero)
{
    wchar_t buffer[1] = {L'#'};
    EXPECT_EQ(zc::Utf8ToWide(nullptr, nullptr, buffer, buffer + 1), 0u);
    // No room is needed when there is no input, so even an empty output range gives 0.
    EXPECT_EQ(zc::Utf8ToWide(nullptr, nullptr, buffer, buffer), 0u);
    EXPECT_EQ(buffer[0], L'#');
}

TEST(Utf8ToWide, ReversedInputRangeIsInvalidArgument)
{
    const char* in = "AB";
    wchar_t buffer[2];
    EXPECT_THROW(zc::Utf8ToWide(in + 2, in, buffer, buffer + 2), ex::InvalidArgument);
    EXPECT_THROW(zc::CountUtf8CodePoints(in + 2, in), ex::InvalidArgument);
}

TEST(Utf8ToWide, StringFormReplacesContentAndAllowsEmbeddedNul)
{
    // The length is passed because a string built from the literal alone would end at the NUL and
    // hold only "a".
    const std::string s("a\0b", 3);
    std::wstring out = L"something longer than the result";
    zc::Utf8ToWide(s.data(), s.size(), out);
    EXPECT_EQ(out, std::wstring(L"a\0b", 3));
}

// The cut applied to inputs beyond kUtf8ToWideMaxInput bytes, shown with
// small limits (the real one needs 4 GiB of input).
struct CutCase {
    std::string bytes;
    // The largest number of bytes that may be kept; the cut can only be at or below it.
    std::size_t limit;
    std::size_t expected;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << Hex(c.bytes) << " cut at " << c.limit;
}

class CutTable : public ::testing::TestWithParam<CutCase> {};

// When the input is longer than the limit, the byte at the limit decides. In 41 E2 82 AC with
// limit 3, s[3] and s[2] are continuation bytes and s[1] is the lead, so the cut lands on 1 and
// only the 41 is kept.
TEST_P(CutTable, BacksUpOverContinuationBytes)
{
    const CutCase& c = GetParam();
    const ExactCopy in(c.bytes);
    EXPECT_EQ(zc::detail::Utf8CutLength(in.begin(), in.size(), c.limit), c.expected)
        << Hex(c.bytes);
}

// The last two rows use a six-byte sequence, the longest. With its lead at s[1] and a limit of 6
// the cut goes back five places, from s[6] to 1.
INSTANTIATE_TEST_SUITE_P(
    Utf8, CutTable,
    ::testing::Values(CutCase{"abc", 3, 3},   // n == limit: no cut
                      CutCase{"abc", 5, 3},   // n < limit
                      CutCase{"abcd", 3, 3},  // s[3] is a lead byte: plain cut
                      CutCase{Bytes({0x41, 0xE2, 0x82, 0xAC}), 3, 1},  // splits €: drop it whole
                      CutCase{Bytes({0x41, 0xE2, 0x82, 0xAC}), 2, 1},
                      CutCase{Bytes({0x41, 0xE2, 0x82, 0xAC, 0x42}), 4, 4},  // just after €: kept
                      CutCase{Bytes({0x41, 0xE2, 0x82, 0xAC}), 1, 1},  // s[1] is the lead: kept out
                      CutCase{Bytes({0xE2, 0x82, 0xAC, 0x41}), 2, 0},  // the lead is s[0]
                      CutCase{Bytes({0x80, 0x80, 0x80, 0x80}), 3, 0},  // no lead byte at all
                      CutCase{Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0x41}), 6, 6},
                      CutCase{Bytes({0x41, 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 6, 1}));

TEST(Utf8ToWide, StringFormLimitIs32Bits)
{
    // One byte less than 4 GiB, so an input of exactly 4 GiB is already cut.
    EXPECT_EQ(zc::kUtf8ToWideMaxInput, std::size_t{0xFFFFFFFFu});
}

}  // namespace
