// The conversions against the bit-by-bit reference of Utf8Reference.h, over
// exhaustive short inputs and a fixed-seed generated set.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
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
using zutest::ExactCopy;
using zutest::Hex;

// Checks every decoding form on one input; returns false (with a failure
// recorded) on the first disagreement.
bool AgreesWithReference(const std::string& bytes)
{
    // The reference records one unit per sequence, so the checks below also require one wchar_t
    // per code point: a four-byte sequence must give a single unit, not a pair.
    const utf8ref::Decoded ref = utf8ref::Decode(bytes);
    const ExactCopy in(bytes);

    std::wstring out;
    bool valid = true;
    try {
        // Only InvalidSequence counts as a verdict. Another exception escapes this function and
        // fails the running test by itself.
        zc::Utf8ToWide(in.begin(), in.size(), out);
    } catch (const ex::InvalidSequence&) {
        valid = false;
    }
    if (valid != ref.valid) {
        ADD_FAILURE() << Hex(bytes) << ": reference says " << (ref.valid ? "valid" : "invalid");
        return false;
    }
    // Counting walks the bytes without producing units, so its verdict on validity is checked
    // separately, and before the early return for invalid input.
    std::size_t count = 0;
    bool countValid = true;
    try {
        count = zc::CountUtf8CodePoints(in.begin(), in.end());
    } catch (const ex::InvalidSequence&) {
        countValid = false;
    }
    if (countValid != ref.valid) {
        ADD_FAILURE() << Hex(bytes) << ": count disagrees on validity";
        return false;
    }
    // For rejected input the two verdicts are the whole check. ref.units then holds just the units
    // decoded before the failure and must not be compared.
    if (!ref.valid) return true;

    if (zutest::ToUnits(out) != ref.units || count != ref.units.size()) {
        ADD_FAILURE() << Hex(bytes) << ": decoded units differ";
        return false;
    }
    // Range form into an exactly sized heap buffer, then back to bytes.
    const std::size_t n = ref.units.size();
    // The spare element keeps the allocation nonempty for empty input. It lies outside the range
    // passed below, which ends at n.
    std::unique_ptr<wchar_t[]> units(new wchar_t[n + 1]);
    if (zc::Utf8ToWide(in.begin(), in.end(), units.get(), units.get() + n) != n) {
        ADD_FAILURE() << Hex(bytes) << ": range count differs";
        return false;
    }
    std::unique_ptr<char[]> back(new char[bytes.size() + 1]);
    // Room for exactly bytes.size() is enough because valid input has no overlong forms: each code
    // point has one encoding, so the same bytes must come back. An overflow here is not caught and
    // fails the test.
    const std::size_t written =
        zc::WideToUtf8(units.get(), units.get() + n, back.get(), back.get() + bytes.size());
    if (std::string(back.get(), written) != bytes) {
        ADD_FAILURE() << Hex(bytes) << ": does not round-trip";
        return false;
    }
    return true;
}

// Encodes cps through the string form, the length count and the range form, comparing each with
// the reference, then decodes the reference bytes again. Returns false, with a failure recorded,
// at the first disagreement.
bool EncodesLikeReference(const std::vector<uint32_t>& cps)
{
    const std::string expected = utf8ref::Encode(cps);
    std::wstring w;
    for (uint32_t cp : cps) w.push_back(static_cast<wchar_t>(cp));
    zc::WideString ws;
    // The length is passed explicitly because cps may contain 0, which would end a null-terminated
    // text early.
    ws.assign(w.data(), w.size());
    std::string out;
    zc::WideToUtf8(ws, out);
    // SIZE_MAX leaves the count unlimited. A smaller limit would stop it before the first sequence
    // that does not fit.
    const std::size_t length = zc::Utf8EncodedLength(w.data(), w.data() + w.size(), SIZE_MAX);
    if (out != expected || length != expected.size()) {
        ADD_FAILURE() << "encoding differs: got " << Hex(out) << ", reference " << Hex(expected);
        return false;
    }
    // Exactly sized range: fits. One byte short: overflow.
    if (!expected.empty()) {
        // Empty output is skipped above because the one-byte-short case would then end its range
        // before the buffer starts.
        std::unique_ptr<char[]> buffer(new char[expected.size()]);
        const std::size_t n = zc::WideToUtf8(w.data(), w.data() + w.size(), buffer.get(),
                                             buffer.get() + expected.size());
        if (std::string(buffer.get(), n) != expected) {
            ADD_FAILURE() << "range form differs for " << Hex(expected);
            return false;
        }
        try {
            // The last sequence no longer fits as a whole. For 0xE9 the reference is C3 A9, so a
            // room of one byte must throw rather than return with a partial result.
            zc::WideToUtf8(w.data(), w.data() + w.size(), buffer.get(),
                           buffer.get() + expected.size() - 1);
            ADD_FAILURE() << "no overflow one byte short for " << Hex(expected);
            return false;
        } catch (const ex::BufferOverflow&) {
        }
    }
    // Decoding the reference bytes gives the units back, "?" for the rest.
    std::vector<uint32_t> expectedBack;
    // The replacement loses the original value: 0x80000000 followed by 0x41 encodes as "?A" and
    // decodes to 0x3F, 0x41.
    for (uint32_t cp : cps) expectedBack.push_back(cp > 0x7FFFFFFFu ? uint32_t{'?'} : cp);
    std::wstring back;
    zc::Utf8ToWide(expected.data(), expected.size(), back);
    if (zutest::ToUnits(back) != expectedBack) {
        ADD_FAILURE() << "decode of " << Hex(expected) << " does not give the units back";
        return false;
    }
    return true;
}

TEST(Utf8Reference, ReferenceItselfOnTheDocumentedExamples)
{
    // Guards the guard: a few fixed facts of the table.
    EXPECT_EQ(utf8ref::Encode({0x7FFFFFFF}), zutest::Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}));
    EXPECT_EQ(utf8ref::Encode({0x200000}), zutest::Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}));
    EXPECT_EQ(utf8ref::Encode({0xE9}), zutest::Bytes({0xC3, 0xA9}));
    EXPECT_EQ(utf8ref::Encode({0x80000000}), "?");
    // C0 80 carries the value 0, below the two-byte minimum of 0x80.
    EXPECT_FALSE(utf8ref::Decode(zutest::Bytes({0xC0, 0x80})).valid);
    // The payload is 0x1FFFFF, one below the five-byte minimum of 0x200000.
    EXPECT_FALSE(utf8ref::Decode(zutest::Bytes({0xF8, 0x87, 0xBF, 0xBF, 0xBF})).valid);
    // This is 0xD800: surrogates count as ordinary code points here.
    EXPECT_TRUE(utf8ref::Decode(zutest::Bytes({0xED, 0xA0, 0x80})).valid);
}

TEST(Utf8Differential, AllOneAndTwoByteInputs)
{
    for (unsigned a = 0; a < 256; ++a) {
        ASSERT_TRUE(AgreesWithReference(std::string(1, static_cast<char>(a))));
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_TRUE(AgreesWithReference(zutest::Bytes({a, b})));
        }
    }
}

// Bytes around every class boundary: ASCII, continuation, each lead range.
const unsigned kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x83, 0x84, 0x87, 0x88, 0x8F,
                                 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xEF,
                                 0xF0, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

TEST(Utf8Differential, EveryLeadWithBoundaryFollowers)
{
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned b1 : kInteresting) {
            for (unsigned b2 : kInteresting) {
                ASSERT_TRUE(AgreesWithReference(zutest::Bytes({lead, b1, b2})));
                // Leads below 0xF0 start sequences of at most three bytes, so the input above
                // already covers them.
                if (lead < 0xF0) continue;
                // Long leads with continuation tails of every length.
                std::string s = zutest::Bytes({lead, b1, b2});
                // Appends 0x80, 0x91, 0xA2 and 0xB3 in turn, giving inputs of four to seven bytes.
                // A six-byte lead is complete at k = 2; at k = 3 the extra continuation byte
                // stands where a lead is due.
                for (int k = 0; k < 4; ++k) {
                    s.push_back(static_cast<char>(0x80 + 0x11 * k));
                    ASSERT_TRUE(AgreesWithReference(s));
                }
            }
        }
    }
}

TEST(Utf8Differential, GeneratedInputs)
{
    // The fixed seed and plain modulo make each run repeat the same inputs. Adding, removing or
    // reordering a draw changes the inputs that follow it.
    std::mt19937 rng(20261218u);
    // n must not be 0.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // A random code point of a random sequence length, biased to the edges.
    auto codePoint = [&]() -> uint32_t {
        static const uint32_t lo[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
        static const uint32_t hi[] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
        const uint32_t k = pick(6);
        // A quarter of the draws take the lowest value of the length, a quarter the highest, and
        // the rest fall anywhere between, both ends included.
        switch (pick(4)) {
        case 0:
            return lo[k];
        case 1:
            return hi[k];
        default:
            return lo[k] + static_cast<uint32_t>(rng() % (uint64_t{hi[k]} - lo[k] + 1));
        }
    };
    for (int iteration = 0; iteration < 60000; ++iteration) {
        std::string s;
        // Kind 0 is raw bytes, kind 1 untouched valid text, kind 2 valid text with one mutation. A
        // mutated text may still be valid, as when a flipped bit turns one ASCII letter into
        // another, so only agreement is asserted.
        const uint32_t kind = pick(3);
        if (kind == 0) {
            const uint32_t len = pick(12);
            for (uint32_t i = 0; i < len; ++i) s.push_back(static_cast<char>(rng()));
        } else {
            std::vector<uint32_t> cps(pick(6));
            for (auto& cp : cps) cp = codePoint();
            s = utf8ref::Encode(cps);
            if (kind == 2 && !s.empty()) {
                // One mutation: flip a bit, drop, duplicate or truncate.
                const std::size_t at = pick(static_cast<uint32_t>(s.size()));
                switch (pick(4)) {
                case 0:
                    s[at] = static_cast<char>(s[at] ^ (1 << pick(8)));
                    break;
                case 1:
                    s.erase(at, 1);
                    break;
                case 2:
                    s.insert(at, 1, s[at]);
                    break;
                default:
                    s.resize(at);
                    break;
                }
            }
        }
        ASSERT_TRUE(AgreesWithReference(s)) << "iteration " << iteration;
    }
}

TEST(Utf8Differential, EncodingOfBoundaryUnits)
{
    const uint32_t edges[] = {0x0,       0x7F,      0x80,       0x7FF,      0x800,
                              0xD7FF,    0xD800,    0xDFFF,     0xE000,     0xFFFF,
                              0x10000,   0x10FFFF,  0x110000,   0x1FFFFF,   0x200000,
                              0x3FFFFFF, 0x4000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t e : edges) {
        // Adding 0xFFFFFFFF wraps around to subtract one, so each edge is tried with both
        // neighbours; 0x0 also yields 0xFFFFFFFF.
        for (uint32_t d : {uint32_t{0}, uint32_t{1}, uint32_t{0xFFFFFFFF}}) {
            ASSERT_TRUE(EncodesLikeReference({e + d}));
        }
    }
}

TEST(Utf8Differential, EveryCodePointUpTo0x10FFFFRoundTrips)
{
    char buffer[6];
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const int n = zc::EncodeUtf8CodePoint(buffer, buffer + 6, cp, false);
        // Reset for each code point to a value outside the tested range, so a decoder that stores
        // nothing cannot pass on an earlier result.
        int32_t back = -1;
        // The input ends right after the n bytes written, so the decoder must manage without
        // reading further and consume them all.
        const int m = zc::DecodeUtf8Sequence(reinterpret_cast<const unsigned char*>(buffer),
                                             reinterpret_cast<const unsigned char*>(buffer) + n,
                                             &back, false);
        if (m != n || static_cast<uint32_t>(back) != cp) {
            FAIL() << std::hex << cp;
        }
    }
    // And every 4097th one against the reference.
    for (uint32_t cp = 0; cp <= 0x10FFFF; cp += 4097) {
        ASSERT_TRUE(EncodesLikeReference({cp}));
    }
}

TEST(Utf8Differential, GeneratedWideStrings)
{
    std::mt19937 rng(4242u);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        std::vector<uint32_t> cps(rng() % 8);
        for (auto& cp : cps) {
            const unsigned bits = 1 + rng() % 32;  // every magnitude, including >= 0x80000000
            // The shift stays within 0 to 31, as a shift by 32 would be undefined. Unshifted draws
            // would nearly all need six bytes or have no encoding.
            cp = static_cast<uint32_t>(rng()) >> (32 - bits);
        }
        ASSERT_TRUE(EncodesLikeReference(cps)) << "iteration " << iteration;
    }
}

}  // namespace
