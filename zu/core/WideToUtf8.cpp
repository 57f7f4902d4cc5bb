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

// Bytes beyond one that the unit takes: one for each length boundary it
// passes. Taken as signed, every unit without an encoding is negative and
// adds nothing, its "?" being one byte.
constexpr uint32_t ExtraBytes(int32_t v) noexcept
{
    return static_cast<uint32_t>(v > 0x7F) + static_cast<uint32_t>(v > 0x7FF) +
           static_cast<uint32_t>(v > 0xFFFF) + static_cast<uint32_t>(v > 0x1FFFFF) +
           static_cast<uint32_t>(v > 0x3FFFFFF);
}

// NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
inline uint32_t ExtraBytes(wchar_t unit) noexcept
{
    return ExtraBytes(static_cast<int32_t>(unit));
}

#if defined(__SSE2__)

// The same per lane, negated: minus one for each boundary passed.
inline __m128i NegativeExtraBytes(__m128i v) noexcept
{
    const __m128i e2 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x7F));
    const __m128i e3 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x7FF));
    const __m128i e4 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0xFFFF));
    const __m128i e5 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x1FFFFF));
    const __m128i e6 = _mm_cmpgt_epi32(v, _mm_set1_epi32(0x3FFFFFF));
    return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(e2, e3), _mm_add_epi32(e4, e5)), e6);
}

inline bool AllBelow(__m128i any, int bits) noexcept
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, bits), _mm_setzero_si128())) ==
           0xFFFF;
}

// Minus the extra bytes of the 16 units in v, per lane, where some unit is
// not ASCII. Below 0x800, the case of most scripts, one compare a unit.
inline __m128i NegativeExtraBytesOfMixed(const __m128i (&v)[4], __m128i any) noexcept
{
    if (AllBelow(any, 11)) {
        const __m128i ascii = _mm_set1_epi32(0x7F);
        return _mm_add_epi32(
            _mm_add_epi32(_mm_cmpgt_epi32(v[0], ascii), _mm_cmpgt_epi32(v[1], ascii)),
            _mm_add_epi32(_mm_cmpgt_epi32(v[2], ascii), _mm_cmpgt_epi32(v[3], ascii)));
    }
    return _mm_add_epi32(_mm_add_epi32(NegativeExtraBytes(v[0]), NegativeExtraBytes(v[1])),
                         _mm_add_epi32(NegativeExtraBytes(v[2]), NegativeExtraBytes(v[3])));
}

// The bits of the 16 units at p ORed together.
inline __m128i OrBlock(const wchar_t* p) noexcept
{
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    return _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                        _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
}

// The 16 units at p, each ANDed with the lane of keep.
inline void LoadBlock(const wchar_t* p, const int32_t* keep, __m128i (&v)[4]) noexcept
{
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i* k = reinterpret_cast<const __m128i*>(keep);
    for (int i = 0; i < 4; ++i)
        v[i] = _mm_and_si128(_mm_loadu_si128(q + i), _mm_loadu_si128(k + i));
}

inline std::size_t SumLanes(__m128i negative) noexcept
{
    const __m128i pairs = _mm_add_epi32(negative, _mm_shuffle_epi32(negative, 0x4E));
    const __m128i all = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
    return static_cast<std::size_t>(-static_cast<int64_t>(_mm_cvtsi128_si32(all)));
}

// Utf8EncodedLength when no limit can be reached: 16 units at a time, in
// chunks whose lane tallies stay far from overflow, and the units after the
// last whole block by the last block again with the ones already counted
// cleared.
std::size_t SumEncodedBytes(const wchar_t* p, std::size_t n) noexcept
{
    constexpr std::size_t kBlock = 16;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::size_t total = n;
    if (n < kBlock) {
        for (std::size_t i = 0; i != n; ++i) total += ExtraBytes(p[i]);
        return total;
    }
    // Lanes to keep: all of a whole block, the new ones of the last.
    alignas(16) static const int32_t kKeep[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                                  0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const int32_t* const all = kKeep + kBlock;
    if (n <= 2 * kBlock && AllBelow(_mm_or_si128(OrBlock(p), OrBlock(p + n - kBlock)), 7)) {
        return total;  // a short ASCII string, the common case: two blocks, maybe overlapping
    }
    __m128i v[4];
    std::size_t i = 0;
    while (n - i >= kBlock) {
        const std::size_t stop = i + std::min(n - i, kChunk) / kBlock * kBlock;
        __m128i tallies = _mm_setzero_si128();
        for (; i != stop; i += kBlock) {
            const __m128i any = OrBlock(p + i);
            if (!AllBelow(any, 7)) {
                LoadBlock(p + i, all, v);
                tallies = _mm_add_epi32(tallies, NegativeExtraBytesOfMixed(v, any));
            }
        }
        total += SumLanes(tallies);
    }
    if (i == n || AllBelow(OrBlock(p + n - kBlock), 7)) {
        return total;
    }
    LoadBlock(p + n - kBlock, kKeep + (n - i), v);
    const __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    return total + SumLanes(NegativeExtraBytesOfMixed(v, any));
}

#else

// Utf8EncodedLength when no limit can be reached, in chunks whose tallies
// stay below 2^32. A plain loop that the compiler turns into vector
// compares.
std::size_t SumEncodedBytes(const wchar_t* p, std::size_t n) noexcept
{
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::size_t total = n;
    for (std::size_t i = 0; i < n; i += kChunk) {
        uint32_t extra = 0;
        const std::size_t stop = i + std::min(n - i, kChunk);
        for (std::size_t k = i; k != stop; ++k) extra += ExtraBytes(p[k]);
        total += extra;
    }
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
    // A byte per unit: ASCII, or units written as "?", which the encoder
    // takes over from the block that holds the first.
    const std::size_t n = static_cast<std::size_t>(last - first);
    const std::size_t ascii = bytes == n ? detail::CopyAsciiString(first, n, out.data()) : 0;
    if (ascii == n) {
        return out;
    }
    char* o = out.data() + ascii;
    char* const end = out.data() + bytes;
    const wchar_t* p = first + ascii;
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
