// The ASCII run fast path of the conversions at its edges: one sequence or
// unit placed at every offset of ASCII text 0 to 40 long (so that runs cross
// the 16-unit block boundaries and sequences sit at the end of a block or
// are cut by the end of the input), checked against the bit-by-bit reference
// in every form and into every output size, with guard units around the
// output that nothing may touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Utf8Reference.h"
#include "Utf8TestUtil.h"
#include "zu/core/Exception.h"
#include "zu/core/StringBase.h"
#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

namespace zc = zu::core;
namespace ex = zu::core::exception;
using zutest::Bytes;
using zutest::ExactCopy;
using zutest::Hex;

constexpr std::size_t kLongest = 40;
constexpr wchar_t kGuardUnit = static_cast<wchar_t>(0x5A5A5A5A);
constexpr char kGuardByte = static_cast<char>(0xA5);

std::string Filler(std::size_t n, std::size_t phase)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (phase + i) % 26));
    return s;
}

// ---- decoding ----

struct Insert {
    const char* name;
    std::string bytes;
};

void PrintTo(const Insert& c, std::ostream* os)
{
    *os << c.name << " " << Hex(c.bytes);
}

// Valid sequences of every length and the failures the fast path must hand
// over exactly: each placed between ASCII runs or cut off by the end.
const std::vector<Insert>& DecodeInserts()
{
    static const std::vector<Insert> inserts = {
        {"two", Bytes({0xC3, 0xA9})},
        {"three", Bytes({0xE2, 0x82, 0xAC})},
        {"surrogate", Bytes({0xED, 0xA0, 0x80})},
        {"four", Bytes({0xF0, 0x9F, 0x95, 0x92})},
        {"five", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {"six", Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"lone continuation", Bytes({0x80})},
        {"overlong two", Bytes({0xC1, 0xBF})},
        {"overlong three", Bytes({0xE0, 0x9F, 0xBF})},
        {"overlong six", Bytes({0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"lead FE", Bytes({0xFE})},
        {"two cut", Bytes({0xC3})},
        {"three cut", Bytes({0xE2, 0x82})},
        {"four cut", Bytes({0xF0, 0x9F, 0x95})},
        {"six cut", Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF})},
    };
    return inserts;
}

// Decodes text into a buffer of room units between guards and checks the
// outcome against the original decoder's rule: sequence by sequence while
// there is room, InvalidSequence at the first bad one, BufferOverflow when
// room runs out first; only the units decoded are written.
void CheckRangeDecode(const std::string& text, const utf8ref::Decoded& ref, std::size_t validPrefix,
                      std::size_t room)
{
    const ExactCopy in(text);
    std::vector<wchar_t> buffer(room + 2, kGuardUnit);
    wchar_t* out = buffer.data() + 1;
    std::size_t expectWritten;
    std::string outcome;
    try {
        const std::size_t n = zc::Utf8ToWide(in.begin(), in.end(), out, out + room);
        outcome = "returned";
        EXPECT_EQ(n, ref.units.size());
        expectWritten = n;
    } catch (const ex::BufferOverflow&) {
        outcome = "overflow";
        expectWritten = room;
    } catch (const ex::InvalidSequence&) {
        outcome = "invalid";
        expectWritten = validPrefix;
    }
    const char* expected = ref.valid ? (room >= ref.units.size() ? "returned" : "overflow")
                                     : (room <= validPrefix ? "overflow" : "invalid");
    ASSERT_EQ(outcome, expected) << Hex(text) << " room " << room;
    for (std::size_t i = 0; i < expectWritten; ++i) {
        // Every unit before the insert is its ASCII byte; after it only when valid.
        const uint32_t want = ref.valid ? ref.units[i] : static_cast<unsigned char>(text[i]);
        ASSERT_EQ(static_cast<uint32_t>(out[i]), want)
            << Hex(text) << " room " << room << " @" << i;
    }
    for (std::size_t i = expectWritten; i < room + 1; ++i) {
        ASSERT_EQ(out[i], kGuardUnit) << Hex(text) << " room " << room << " wrote @" << i;
    }
    ASSERT_EQ(buffer[0], kGuardUnit);
}

class DecodeEdges : public ::testing::TestWithParam<Insert> {};

TEST_P(DecodeEdges, AtEveryOffsetOfEveryLength)
{
    const Insert& insert = GetParam();
    for (std::size_t length = 0; length <= kLongest; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            const std::string text = Filler(at, length) + insert.bytes + Filler(length - at, at);
            const utf8ref::Decoded ref = utf8ref::Decode(text);
            const ExactCopy in(text);

            std::wstring wide = L"previous";
            if (ref.valid) {
                zc::Utf8ToWide(in.begin(), in.size(), wide);
                ASSERT_EQ(zutest::ToUnits(wide), ref.units) << Hex(text);
                ASSERT_EQ(zc::CountUtf8CodePoints(in.begin(), in.end()), ref.units.size());
            } else {
                ASSERT_THROW(zc::Utf8ToWide(in.begin(), in.size(), wide), ex::InvalidSequence)
                    << Hex(text);
                ASSERT_THROW(zc::CountUtf8CodePoints(in.begin(), in.end()), ex::InvalidSequence);
            }
            const std::size_t units = ref.valid ? ref.units.size() : text.size();
            for (std::size_t room = 0; room <= units + 1; ++room) {
                CheckRangeDecode(text, ref, at, room);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8FastPath, DecodeEdges, ::testing::ValuesIn(DecodeInserts()));

TEST(Utf8FastPath, LongAsciiRunsWithOneBadByteAnywhere)
{
    // Several whole blocks before the failure: the ASCII run must stop at
    // the block that holds it and go on byte by byte.
    for (std::size_t at = 0; at < 100; ++at) {
        std::string text = Filler(100, at);
        text[at] = static_cast<char>(0xFF);
        const ExactCopy in(text);
        std::wstring wide;
        EXPECT_THROW(zc::Utf8ToWide(in.begin(), in.size(), wide), ex::InvalidSequence) << at;
        CheckRangeDecode(text, utf8ref::Decode(text), at, text.size());
    }
}

TEST(Utf8FastPath, StringFormOfOnlyContinuationBytesIsInvalid)
{
    // No lead byte at all, yet the input is not empty.
    for (std::size_t n = 1; n <= 20; ++n) {
        const std::string text(n, static_cast<char>(0x80));
        std::wstring wide = L"previous";
        EXPECT_THROW(zc::Utf8ToWide(text.data(), text.size(), wide), ex::InvalidSequence) << n;
    }
}

TEST(Utf8FastPath, StringFormOfLongMixedTextWithEverySequenceLength)
{
    // Sequences of every length between short ASCII runs, and runs cut by
    // them anywhere in a block.
    const std::vector<uint32_t> pattern = {'a',  0xE9,  0x3B1,  'b',      0x4E2D,     ' ', 0x1F600,
                                           0x44, 0x800, 0xFFFF, 0x200000, 0x7FFFFFFF, 0x7F};
    for (std::size_t shift = 0; shift < pattern.size(); ++shift) {
        std::vector<uint32_t> cps;
        for (std::size_t i = 0; i < 200; ++i) {
            cps.push_back(pattern[(i * 7 + shift + i / 13) % pattern.size()]);
        }
        const std::string text = utf8ref::Encode(cps);
        const ExactCopy in(text);
        std::wstring wide = L"previous";
        zc::Utf8ToWide(in.begin(), in.size(), wide);
        ASSERT_EQ(zutest::ToUnits(wide), cps) << shift;
    }
}

// ---- encoding ----

struct UnitInsert {
    const char* name;
    uint32_t unit;
};

void PrintTo(const UnitInsert& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<UnitInsert>& EncodeInserts()
{
    static const std::vector<UnitInsert> inserts = {
        {"two", 0xE9},           {"three", 0x20AC},           {"surrogate", 0xD800},
        {"four", 0x1F552},       {"five", 0x200000},          {"six", 0x7FFFFFFF},
        {"no form", 0x80000000}, {"no form max", 0xFFFFFFFF}, {"last ASCII", 0x7F},
    };
    return inserts;
}

// Encodes units into a buffer of room bytes between guards and checks it
// against the reference, unit by unit while each whole sequence fits.
void CheckRangeEncode(const std::vector<uint32_t>& cps, const std::wstring& units, std::size_t room)
{
    std::size_t fitting = 0;
    const std::string expected = utf8ref::EncodeWhatFits(cps, room, &fitting);
    std::vector<char> buffer(room + 2, kGuardByte);
    char* out = buffer.data() + 1;
    bool overflowed = false;
    std::size_t written = 0;
    try {
        written = zc::WideToUtf8(units.data(), units.data() + units.size(), out, out + room);
    } catch (const ex::BufferOverflow&) {
        overflowed = true;
        written = expected.size();
    }
    ASSERT_EQ(overflowed, fitting != cps.size()) << "room " << room;
    ASSERT_EQ(written, expected.size()) << "room " << room;
    ASSERT_EQ(std::string(out, written), expected) << "room " << room;
    for (std::size_t i = written; i < room + 1; ++i) {
        ASSERT_EQ(out[i], kGuardByte) << "room " << room << " wrote @" << i;
    }
    ASSERT_EQ(buffer[0], kGuardByte);
}

class EncodeEdges : public ::testing::TestWithParam<UnitInsert> {};

TEST_P(EncodeEdges, AtEveryOffsetOfEveryLength)
{
    const uint32_t unit = GetParam().unit;
    for (std::size_t length = 0; length <= kLongest; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::vector<uint32_t> cps;
            for (char c : Filler(at, length)) cps.push_back(static_cast<unsigned char>(c));
            cps.push_back(unit);
            for (char c : Filler(length - at, at)) cps.push_back(static_cast<unsigned char>(c));
            std::wstring units;
            for (uint32_t cp : cps) units.push_back(static_cast<wchar_t>(cp));
            const std::string expected = utf8ref::Encode(cps);

            ASSERT_EQ(zc::Utf8EncodedLength(units.data(), units.data() + units.size(), SIZE_MAX),
                      expected.size());
            std::string viaPointer = "previous";
            zc::WideToUtf8(units.c_str(), viaPointer);
            ASSERT_EQ(viaPointer, expected) << length << " " << at;
            zc::WideString ws;
            ws.assign(units.data(), units.size());
            std::string viaStringBase;
            zc::WideToUtf8(ws, viaStringBase);
            ASSERT_EQ(viaStringBase, expected) << length << " " << at;
            for (std::size_t room = 0; room <= expected.size() + 1; ++room) {
                CheckRangeEncode(cps, units, room);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8FastPath, EncodeEdges, ::testing::ValuesIn(EncodeInserts()));

TEST_P(EncodeEdges, StringFormsOfLongTextWithTheUnitAnywhere)
{
    // Several blocks long, Greek between short ASCII runs, with the unit
    // anywhere: the ASCII run starts and stops at every block offset.
    const uint32_t unit = GetParam().unit;
    for (std::size_t length : {64u, 71u, 80u, 97u, 130u}) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::vector<uint32_t> cps;
            for (std::size_t i = 0; i < length; ++i) {
                cps.push_back(i % 3 == 0 ? 0x3B1 + i % 24 : 'a' + i % 26);  // Greek and ASCII
            }
            cps.insert(cps.begin() + static_cast<std::ptrdiff_t>(at), unit);
            std::wstring units;
            for (uint32_t cp : cps) units.push_back(static_cast<wchar_t>(cp));
            zc::WideString ws;
            ws.assign(units.data(), units.size());
            std::string out = "previous";
            zc::WideToUtf8(ws, out);
            ASSERT_EQ(out, utf8ref::Encode(cps)) << length << " " << at;
        }
    }
}

TEST(Utf8FastPath, EncodedLengthLimitBelowTheWholeLengthStillStopsBeforeTheUnit)
{
    // A limit reached far into a long text.
    const std::wstring units(100, L'\x20AC');  // three bytes each
    for (std::size_t limit : {0u, 1u, 2u, 3u, 299u, 300u}) {
        EXPECT_EQ(zc::Utf8EncodedLength(units.data(), units.data() + units.size(), limit),
                  limit / 3 * 3)
            << limit;
    }
}

}  // namespace
