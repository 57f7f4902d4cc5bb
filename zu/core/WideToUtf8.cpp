#include "zu/core/WideToUtf8.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "zu/core/AsciiBlock.h"
#include "zu/core/Exception.h"
#include "zu/core/ShortUnitEncoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zu {
namespace core {

namespace {

// Length markers of the lead byte, indexed by sequence length.
constexpr unsigned char kLeadMarker[7] = {0x00u, 0x00u, 0xC0u, 0xE0u, 0xF0u, 0xF8u, 0xFCu};

#if defined(__SSE2__)

// Per lane, minus the bytes beyond one that the unit takes: one for each
// length boundary it passes. Taken as signed, every unit without an
// encoding is negative and adds nothing, its "?" being one byte.
inline __m128i NegativeExtraBytes(__m128i v) noexcept
{
    const __m128i e2 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x7F));
    const __m128i e3 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x7FF));
    const __m128i e4 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0xFFFF));
    const __m128i e5 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x1FFFFF));
    const __m128i e6 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x3FFFFFF));
    return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(e2, e3), _mm_add_epi32(e4, e5)), e6);
}

inline std::size_t SumLanes(__m128i negative) noexcept
{
    const __m128i pairs = _mm_add_epi32(negative, _mm_shuffle_epi32(negative, 0x4E));
    const __m128i all = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
    return static_cast<std::size_t>(-static_cast<int64_t>(_mm_cvtsi128_si32(all)));
}

// Utf8EncodedLength when no limit can be reached: four units at a time, in
// chunks whose lane tallies stay far from overflow, and the units after the
// last four by the last four again with the ones already counted cleared.
std::size_t SumEncodedBytes(const wchar_t* p, std::size_t n) noexcept
{
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::size_t total = n;
    std::size_t i = 0;
    while (n - i >= 4) {
        const std::size_t stop = i + std::min(n - i, kChunk) / 4 * 4;
        __m128i tallies = _mm_setzero_si128();
        for (; i != stop; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            tallies = _mm_add_epi32(tallies, NegativeExtraBytes(v));
        }
        total += SumLanes(tallies);
    }
    if (i == n) {
        return total;
    }
    if (n >= 4) {
        alignas(16) static const int32_t kNew[8] = {0, 0, 0, 0, -1, -1, -1, -1};
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 4));
        const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kNew + (n - i)));
        return total + SumLanes(NegativeExtraBytes(_mm_and_si128(v, fresh)));
    }
    for (; i != n; ++i) {
        total += SumLanes(NegativeExtraBytes(_mm_cvtsi32_si128(static_cast<int32_t>(p[i]))));
    }
    return total;
}

#else

// Bytes beyond one per unit in [p, p + n): one for each length boundary a
// unit passes. Taken as signed, every unit without an encoding is negative
// and adds nothing, its "?" being one byte. A plain loop that the compiler
// turns into vector compares.
uint32_t ExtraBytes(const wchar_t* p, std::size_t n) noexcept
{
    uint32_t b2 = 0;
    uint32_t b3 = 0;
    uint32_t b4 = 0;
    uint32_t b5 = 0;
    uint32_t b6 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
        const int32_t v = static_cast<int32_t>(p[i]);
        b2 += v > 0x7F;
        b3 += v > 0x7FF;
        b4 += v > 0xFFFF;
        b5 += v > 0x1FFFFF;
        b6 += v > 0x3FFFFFF;
    }
    return b2 + b3 + b4 + b5 + b6;
}

// Utf8EncodedLength when no limit can be reached, in chunks whose tallies
// stay below 2^32.
std::size_t SumEncodedBytes(const wchar_t* p, std::size_t n) noexcept
{
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::size_t total = n;
    for (std::size_t i = 0; i < n; i += kChunk) total += ExtraBytes(p + i, std::min(n - i, kChunk));
    return total;
}

#endif

// Encodes cp into [o, outEnd) exactly as the range form does, "?" for a unit
// without an encoding, and returns the bytes written; 0 when it does not fit.
std::size_t EncodeOne(uint32_t cp, char* o, char* outEnd)
{
    const int length = EncodeUtf8CodePoint(o, outEnd, cp, false);
    if (length == -2) {
        return 0;
    }
    if (length == -1) {
        *o = '?';
        return 1;
    }
    return static_cast<std::size_t>(length);
}

// Writes cp (above 0x7F) at o, which has room for any sequence, and returns
// the bytes written.
std::size_t EncodeWithRoom(uint32_t cp, char* o, char* outEnd)
{
    if (cp <= 0x7FFu) {
        o[0] = static_cast<char>(0xC0u | (cp >> 6));
        o[1] = static_cast<char>(0x80u | (cp & 0x3Fu));
        return 2;
    }
    if (cp <= 0xFFFFu) {
        o[0] = static_cast<char>(0xE0u | (cp >> 12));
        o[1] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        o[2] = static_cast<char>(0x80u | (cp & 0x3Fu));
        return 3;
    }
    return EncodeOne(cp, o, outEnd);
}

std::string& EncodeInto(const wchar_t* first, const wchar_t* last, std::string& out)
{
    if (first == last) {
        out.clear();
        return out;
    }
    // One counting pass, one resize, one converting pass.
    const std::size_t bytes = Utf8EncodedLength(first, last, SIZE_MAX);
    out.resize(bytes);
    char* o = out.data();
    char* const end = o + bytes;
    const wchar_t* p = first;
    // Filled to its end, the string may take the block encoder's spare bytes.
    constexpr std::ptrdiff_t kBlock = 8;
    while (last - p >= kBlock && detail::ShortUnitBlocksAvailable()) {
        const detail::EncodeCursor stop = detail::EncodeShortUnitBlocks(p, last, o, end);
        p = stop.in;
        o = stop.out;
        if (last - p < kBlock || end - o < kBlock * 6) {
            break;
        }
        // The next block holds a longer sequence: that block unit by unit.
        o += WideToUtf8(p, p + kBlock, o, end);
        p += kBlock;
    }
    // What is left ends the string exactly: an ASCII end of up to a block
    // at once.
    const std::size_t rest = static_cast<std::size_t>(last - p);
    if (rest <= detail::kAsciiBlock && end - o == last - p && detail::CopyAsciiTail(p, rest, o)) {
        return out;
    }
    WideToUtf8(p, last, o, end);
    return out;
}

}  // namespace

int EncodeUtf8CodePoint(char* out, char* outEnd, uint32_t cp, bool lengthOnly)
{
    int length;
    if (cp <= 0x7Fu) {
        length = 1;
    } else if (cp <= 0x7FFu) {
        length = 2;
    } else if (cp <= 0xFFFFu) {
        length = 3;
    } else if (cp <= 0x1FFFFFu) {
        length = 4;
    } else if (cp <= 0x3FFFFFFu) {
        length = 5;
    } else if (cp <= 0x7FFFFFFFu) {
        length = 6;
    } else {
        return -1;
    }
    if (lengthOnly) {
        return length;
    }
    if (out == nullptr || outEnd < out || outEnd - out < length) {
        return -2;
    }
    // From the last byte to the first: six bits per trailing byte, the rest
    // into the lead byte behind its length marker.
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80u | (cp & 0x3Fu));
        cp >>= 6;
    }
    out[0] = static_cast<char>(kLeadMarker[length] | cp);
    return length;
}

std::size_t Utf8EncodedLength(const wchar_t* first, const wchar_t* last, std::size_t limit)
{
    if (first == nullptr || !(first < last)) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n <= limit / 6) {
        return SumEncodedBytes(first, n);  // no unit can pass the limit
    }
    std::size_t total = 0;
    for (const wchar_t* p = first; p != last; ++p) {
        int length = EncodeUtf8CodePoint(nullptr, nullptr, static_cast<uint32_t>(*p), true);
        if (length < 0) {
            length = 1;  // written as "?"
        }
        const std::size_t n = static_cast<std::size_t>(length);
        if (n > limit - total) {  // total <= limit throughout, so no overflow
            break;
        }
        total += n;
    }
    return total;
}

std::size_t WideToUtf8(const wchar_t* first, const wchar_t* last, char* out, char* outEnd)
{
    if (out == nullptr || outEnd < out) {
        ZU_CORE_THROW(InvalidArgument);
    }
    if (first == nullptr) {
        return 0;
    }
    if (last < first) {
        ZU_CORE_THROW(InvalidArgument);  // reversed input range
    }
    const wchar_t* p = first;
    char* o = out;
    // No room check per unit while six bytes are left for each unit to go.
    for (;;) {
        const std::size_t span =
            std::min(static_cast<std::size_t>(last - p), static_cast<std::size_t>(outEnd - o) / 6);
        if (span == 0) {
            break;
        }
        const wchar_t* const stop = p + span;
        while (p < stop) {
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
            const uint32_t cp = static_cast<uint32_t>(*p);
            if (cp <= 0x7Fu) {
                // One byte each: a run may go on past stop.
                const std::size_t n = detail::CopyAsciiRun(p, last, o, outEnd);
                p += n;
                o += n;
            } else {
                o += EncodeWithRoom(cp, o, outEnd);
                ++p;
            }
        }
    }
    // The last bytes of room: a sequence that does not fit stops the walk.
    while (p != last && o != outEnd) {
        const std::size_t length = EncodeOne(static_cast<uint32_t>(*p), o, outEnd);
        if (length == 0) {
            break;  // does not fit; the unit stays unconsumed
        }
        o += length;
        ++p;
    }
    if (p != last) {
        ZU_CORE_THROW(BufferOverflow);
    }
    return static_cast<std::size_t>(o - out);
}

std::string& WideToUtf8(const WideString& in, std::string& out)
{
    return EncodeInto(in.data(), in.data() + in.length(), out);
}

std::string& WideToUtf8(const wchar_t* s, std::string& out)
{
    if (s == nullptr) {
        out.clear();
        return out;
    }
    return EncodeInto(s, s + std::wcslen(s), out);
}

}  // namespace core
}  // namespace zu
