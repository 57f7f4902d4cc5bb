// The block fast paths of the conversions at their edges: one sequence or
// unit placed at every offset of ASCII text 1 to 40 long (so that runs cross
// the 8- and 16-unit boundaries and sequences sit at the end of a block or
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
#include "zu/core/AsciiBlock.h"
#include "zu/core/Exception.h"
#include "zu/core/ShortSequenceDecoder.h"
#include "zu/core/ShortUnitEncoder.h"
#include "zu/core/StringBase.h"
#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

namespace zc = zu::core;
namespace zd = zu::core::detail;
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

// ---- the block helpers: both implementations give the same answers ----

TEST(AsciiBlock, BothImplementationsAgreeOnEveryBytePosition)
{
    for (std::size_t at = 0; at < zd::kAsciiBlock; ++at) {
        for (unsigned high : {0x7Fu, 0x80u, 0xBFu, 0xC3u, 0xFFu}) {
            std::string block = Filler(zd::kAsciiBlock, at);
            block[at] = static_cast<char>(high);
            const auto* p = reinterpret_cast<const unsigned char*>(block.data());
            EXPECT_EQ(zd::IsAsciiBlock(p), high <= 0x7Fu) << at << " " << high;
            EXPECT_EQ(zd::portable::IsAsciiBlock(p), high <= 0x7Fu) << at << " " << high;
            if (high > 0x7Fu) continue;
            wchar_t fast[zd::kAsciiBlock];
            wchar_t plain[zd::kAsciiBlock];
            zd::CopyBlock(p, fast);
            zd::portable::CopyBlock(p, plain);
            for (std::size_t i = 0; i < zd::kAsciiBlock; ++i) {
                EXPECT_EQ(fast[i], static_cast<wchar_t>(p[i]));
                EXPECT_EQ(plain[i], static_cast<wchar_t>(p[i]));
            }
        }
    }
}

TEST(AsciiBlock, BothImplementationsAgreeOnEveryUnitPosition)
{
    for (std::size_t at = 0; at < zd::kAsciiBlock; ++at) {
        for (uint32_t unit :
             {0x7Fu, 0x80u, 0x100u, 0xFF7Fu, 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            std::wstring block;
            for (char c : Filler(zd::kAsciiBlock, at)) block.push_back(c);
            block[at] = static_cast<wchar_t>(unit);
            EXPECT_EQ(zd::IsAsciiBlock(block.data()), unit <= 0x7Fu) << at << " " << unit;
            EXPECT_EQ(zd::portable::IsAsciiBlock(block.data()), unit <= 0x7Fu) << at << " " << unit;
            if (unit > 0x7Fu) continue;
            char fast[zd::kAsciiBlock];
            char plain[zd::kAsciiBlock];
            zd::CopyBlock(block.data(), fast);
            zd::portable::CopyBlock(block.data(), plain);
            for (std::size_t i = 0; i < zd::kAsciiBlock; ++i) {
                EXPECT_EQ(fast[i], static_cast<char>(block[i]));
                EXPECT_EQ(plain[i], static_cast<char>(block[i]));
            }
        }
    }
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
    // Several whole blocks before the failure: the block path must stop at
    // the block that holds it and hand over byte by byte.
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
    // The lead-byte count is 0 here, yet the input is not empty.
    for (std::size_t n = 1; n <= 20; ++n) {
        const std::string text(n, static_cast<char>(0x80));
        std::wstring wide = L"previous";
        EXPECT_THROW(zc::Utf8ToWide(text.data(), text.size(), wide), ex::InvalidSequence) << n;
    }
}

// ---- the block decoder of short sequences ----

// Sequences the block decoder takes, ones it leaves to the scalar path and
// failures, each inside a block of ASCII or running past its end.
const std::vector<Insert>& BlockInserts()
{
    static const std::vector<Insert> inserts = {
        {"two lowest", Bytes({0xC2, 0x80})},
        {"two highest", Bytes({0xDF, 0xBF})},
        {"three lowest", Bytes({0xE0, 0xA0, 0x80})},
        {"three", Bytes({0xE2, 0x82, 0xAC})},
        {"surrogate", Bytes({0xED, 0xA0, 0x80})},
        {"three highest", Bytes({0xEF, 0xBF, 0xBF})},
        {"two then three", Bytes({0xCE, 0xB1, 0xE4, 0xB8, 0x80})},
        {"four", Bytes({0xF0, 0x9F, 0x95, 0x92})},
        {"six", Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"lead FE", Bytes({0xFE})},
        {"lead FF", Bytes({0xFF})},
        {"lone continuation", Bytes({0x80})},
        {"overlong C0", Bytes({0xC0, 0x80})},
        {"overlong C1", Bytes({0xC1, 0xBF})},
        {"overlong three", Bytes({0xE0, 0x9F, 0xBF})},
        {"two then ASCII", Bytes({0xC3, 0x41})},
        {"three then ASCII", Bytes({0xE2, 0x82, 0x41})},
        {"two then lead", Bytes({0xC3, 0xC3, 0xA9})},
        {"extra continuation", Bytes({0xC3, 0xA9, 0xA9})},
    };
    return inserts;
}

// Where the block decoder stops on the one block at p: before the first
// sequence of four or more bytes or running past the block, when the whole
// sequences before it are valid; at the block start otherwise.
std::size_t BlockTaken(const unsigned char* p)
{
    std::size_t k = 0;
    while (k < zd::kAsciiBlock) {
        const std::size_t length = p[k] < 0xC0u ? 1 : p[k] < 0xE0u ? 2 : p[k] < 0xF0u ? 3 : 4;
        if (length > 3 || k + length > zd::kAsciiBlock) break;
        k += length;
    }
    return utf8ref::Decode(p, k).valid ? k : 0;
}

class BlockDecoderEdges : public ::testing::TestWithParam<Insert> {};

TEST_P(BlockDecoderEdges, OneBlockWithTheSequenceAtEveryOffset)
{
    if (!zd::ShortSequenceBlocksAvailable()) GTEST_SKIP() << "no SSSE3";
    const Insert& insert = GetParam();
    for (std::size_t at = 0; at < zd::kAsciiBlock; ++at) {
        // One block, and less than a block after wherever it stops.
        const std::size_t length = std::max(zd::kAsciiBlock, at + zd::kAsciiBlock - 1);
        std::string text = Filler(at, 3) + insert.bytes;
        text += Filler(length - text.size(), at);
        const ExactCopy in(text);
        const auto* first = reinterpret_cast<const unsigned char*>(in.begin());
        std::vector<wchar_t> out(length + 1, kGuardUnit);
        const zd::DecodeCursor stop =
            zd::DecodeShortSequenceBlocks(first, first + length, out.data(), out.data() + length);

        const std::size_t expected = BlockTaken(first);
        const std::size_t consumed = static_cast<std::size_t>(stop.in - first);
        ASSERT_EQ(consumed, expected) << Hex(text) << " @" << at;
        const utf8ref::Decoded ref = utf8ref::Decode(first, consumed);
        ASSERT_TRUE(ref.valid);
        ASSERT_EQ(static_cast<std::size_t>(stop.out - out.data()), ref.units.size());
        for (std::size_t i = 0; i < ref.units.size(); ++i) {
            ASSERT_EQ(static_cast<uint32_t>(out[i]), ref.units[i]) << Hex(text) << " @" << i;
        }
        // Spare units go no further than one block's worth.
        for (std::size_t i = zd::kAsciiBlock; i < out.size(); ++i) ASSERT_EQ(out[i], kGuardUnit);
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8FastPath, BlockDecoderEdges, ::testing::ValuesIn(BlockInserts()));

TEST(ShortSequenceDecoder, NeedsSixteenBytesAndSixteenUnitsOfRoom)
{
    const std::string text = Bytes({0xCE, 0xB1, 0xCE, 0xB2}) + Filler(12, 0);
    std::vector<wchar_t> out(32, kGuardUnit);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t bytes : {std::size_t{15}, std::size_t{16}}) {
        for (std::size_t room : {std::size_t{15}, std::size_t{16}}) {
            const zd::DecodeCursor stop =
                zd::DecodeShortSequenceBlocks(p, p + bytes, out.data(), out.data() + room);
            const bool runs = zd::ShortSequenceBlocksAvailable() && bytes == 16 && room == 16;
            EXPECT_EQ(stop.in, runs ? p + 16 : p) << bytes << " " << room;
            EXPECT_EQ(stop.out, runs ? out.data() + 14 : out.data()) << bytes << " " << room;
        }
    }
}

TEST(Utf8FastPath, StringFormOfLongMixedTextWithEverySequenceLength)
{
    // Blocks that the block decoder takes whole, cuts before a longer
    // sequence or leaves to the scalar path, one after another.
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
    // Long enough for the string forms' block encoder, which takes runs of
    // one- and two-byte units eight at a time and leaves the rest.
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

TEST(ShortUnitEncoder, TakesWholeBlocksBelow0x10000AndStopsBeforeTheBlockHoldingAnother)
{
    if (!zd::ShortUnitBlocksAvailable()) GTEST_SKIP() << "no SSSE3";
    struct Case {
        uint32_t unit;
        bool taken;
    };
    // Blocks of one- and two-byte units, with one unit placed anywhere:
    // three-byte ones (surrogates among them) join the blocks, longer ones
    // and units without an encoding stop them.
    const Case cases[] = {{0x800, true},      {0xD800, true},      {0xFFFF, true},
                          {0x10000, false},   {0x7FFFFFFF, false}, {0x80000000, false},
                          {0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::vector<uint32_t> cps;
            for (std::size_t i = 0; i < 40; ++i) {
                cps.push_back(i % 3 == 0 ? 0x7FF - i : i % 3 == 1 ? 0x7F - i : 0xFFFF - 97 * i);
            }
            if (!c.taken) {
                for (uint32_t& cp : cps) cp = cp > 0x7FF ? cp & 0x7FF : cp;
            }
            cps[at] = c.unit;
            std::wstring units;
            for (uint32_t cp : cps) units.push_back(static_cast<wchar_t>(cp));
            std::string out(200, kGuardByte);
            const zd::EncodeCursor stop = zd::EncodeShortUnitBlocks(
                units.data(), units.data() + units.size(), out.data(), out.data() + out.size());
            const std::size_t consumed = static_cast<std::size_t>(stop.in - units.data());
            EXPECT_EQ(consumed, c.taken ? cps.size() : at / 8 * 8) << c.unit << " @" << at;
            const std::string expected = utf8ref::Encode(std::vector<uint32_t>(
                cps.begin(), cps.begin() + static_cast<std::ptrdiff_t>(consumed)));
            ASSERT_EQ(static_cast<std::size_t>(stop.out - out.data()), expected.size())
                << c.unit << " @" << at;
            EXPECT_EQ(out.substr(0, expected.size()), expected) << c.unit << " @" << at;
        }
    }
}

TEST(ShortUnitEncoder, TakesABlockOfThreeByteUnitsWithRoomForTwoStores)
{
    // Four units at a time, each store 16 bytes: the second one starts up to
    // 12 bytes on, so 28 bytes of room are needed for 24 written.
    if (!zd::ShortUnitBlocksAvailable()) GTEST_SKIP() << "no SSSE3";
    const std::wstring units(8, L'\x20AC');
    for (std::size_t room : {27u, 28u}) {
        std::string out(32, kGuardByte);
        const zd::EncodeCursor stop = zd::EncodeShortUnitBlocks(units.data(), units.data() + 8,
                                                                out.data(), out.data() + room);
        const bool taken = room == 28;
        EXPECT_EQ(stop.in, units.data() + (taken ? 8 : 0)) << room;
        EXPECT_EQ(stop.out, out.data() + (taken ? 24 : 0)) << room;
        for (std::size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], kGuardByte) << room;
    }
}

TEST(ShortUnitEncoder, NeedsEightUnitsAndSixteenBytesOfRoom)
{
    const std::wstring units(8, L'\xE9');
    std::string out(32, kGuardByte);
    for (std::size_t room : {0u, 15u}) {
        const zd::EncodeCursor stop = zd::EncodeShortUnitBlocks(units.data(), units.data() + 8,
                                                                out.data(), out.data() + room);
        EXPECT_EQ(stop.in, units.data());
        EXPECT_EQ(stop.out, out.data());
    }
    const zd::EncodeCursor stop =
        zd::EncodeShortUnitBlocks(units.data(), units.data() + 7, out.data(), out.data() + 32);
    EXPECT_EQ(stop.in, units.data());
    EXPECT_EQ(out, std::string(32, kGuardByte));
}

TEST(Utf8FastPath, EncodedLengthLimitBelowTheWholeLengthStillStopsBeforeTheUnit)
{
    // A limit small enough to be reached takes the unit-by-unit count.
    const std::wstring units(100, L'\x20AC');  // three bytes each
    for (std::size_t limit : {0u, 1u, 2u, 3u, 299u, 300u}) {
        EXPECT_EQ(zc::Utf8EncodedLength(units.data(), units.data() + units.size(), limit),
                  limit / 3 * 3)
            << limit;
    }
}

}  // namespace
