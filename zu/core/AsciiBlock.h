// Blocks of 16 ASCII bytes or wide units for the conversions' fast paths.
//
// Two implementations with the same results: plain loops, and SSE2 (part of
// every x86-64 processor) where the compiler targets it. The plain ones stay
// compiled everywhere so that the tests hold both to the same answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zu {
namespace core {
namespace detail {

constexpr std::size_t kAsciiBlock = 16;

namespace portable {

inline bool IsAsciiBlock(const unsigned char* p) noexcept
{
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 8, sizeof b);
    return ((a | b) & 0x8080808080808080u) == 0;
}

inline bool IsAsciiBlock(const wchar_t* p) noexcept
{
    uint32_t any = 0;
    for (std::size_t i = 0; i < kAsciiBlock; ++i) any |= static_cast<uint32_t>(p[i]);
    return any <= 0x7Fu;
}

// Each byte as one unit.
inline void CopyBlock(const unsigned char* p, wchar_t* o) noexcept
{
    for (std::size_t i = 0; i < kAsciiBlock; ++i) o[i] = static_cast<wchar_t>(p[i]);
}

// Each unit, all of them ASCII, as one byte.
inline void CopyBlock(const wchar_t* p, char* o) noexcept
{
    for (std::size_t i = 0; i < kAsciiBlock; ++i) o[i] = static_cast<char>(p[i]);
}

// The same over the first n units only (n = 4 or 8).
template <std::size_t n, class In>
bool IsAsciiPart(const In* p) noexcept
{
    uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= static_cast<uint32_t>(p[i]);
    return any <= 0x7Fu;
}

template <std::size_t n, class In, class Out>
void CopyPart(const In* p, Out* o) noexcept
{
    for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<Out>(p[i]);
}

}  // namespace portable

#if defined(__SSE2__)

inline bool IsAsciiBlock(const unsigned char* p) noexcept
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(v) == 0;
}

inline bool IsAsciiBlock(const wchar_t* p) noexcept
{
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                     _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
    // Any bit from 7 upwards set in some unit.
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), _mm_setzero_si128())) ==
           0xFFFF;
}

inline void CopyBlock(const unsigned char* p, wchar_t* o) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    __m128i* q = reinterpret_cast<__m128i*>(o);
    _mm_storeu_si128(q, _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(q + 2, _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(q + 3, _mm_unpackhi_epi16(high, zero));
}

inline void CopyBlock(const wchar_t* p, char* o) noexcept
{
    // Saturating packs are exact for values up to 0x7F.
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i low = _mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1));
    const __m128i high = _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(low, high));
}

// Four or eight bytes, loaded alone so that nothing past them is read.
template <std::size_t n>
__m128i LoadPart(const unsigned char* p) noexcept
{
    static_assert(n == 4 || n == 8, "a half or a quarter block");
    if (n == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    int32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return _mm_cvtsi32_si128(bits);
}

template <std::size_t n>
bool IsAsciiPart(const unsigned char* p) noexcept
{
    return _mm_movemask_epi8(LoadPart<n>(p)) == 0;
}

template <std::size_t n>
bool IsAsciiPart(const wchar_t* p) noexcept
{
    static_assert(n == 4 || n == 8, "a half or a quarter block");
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    __m128i any = _mm_loadu_si128(q);
    if (n == 8) any = _mm_or_si128(any, _mm_loadu_si128(q + 1));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), _mm_setzero_si128())) ==
           0xFFFF;
}

template <std::size_t n>
void CopyPart(const unsigned char* p, wchar_t* o) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(LoadPart<n>(p), zero);
    __m128i* q = reinterpret_cast<__m128i*>(o);
    _mm_storeu_si128(q, _mm_unpacklo_epi16(low, zero));
    if (n == 8) _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(low, zero));
}

template <std::size_t n>
void CopyPart(const wchar_t* p, char* o) noexcept
{
    static_assert(n == 4 || n == 8, "a half or a quarter block");
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i a = _mm_loadu_si128(q);
    const __m128i words = _mm_packs_epi32(a, n == 8 ? _mm_loadu_si128(q + 1) : a);
    const __m128i bytes = _mm_packus_epi16(words, words);
    if (n == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), bytes);
        return;
    }
    const int32_t bits = _mm_cvtsi128_si32(bytes);
    std::memcpy(o, &bits, sizeof bits);
}

#else

using portable::CopyBlock;
using portable::CopyPart;
using portable::IsAsciiBlock;
using portable::IsAsciiPart;

#endif

// Copies the ASCII run at the start of [p, p + room) unit for unit (bytes to
// wide units or back) and returns its length. The first few units one by
// one, as runs between words of other scripts end there; a run that goes on
// by blocks while they are whole, then unit by unit. Only the run is
// written.
template <class In, class Out>
std::size_t CopyAsciiRun(const In* p, Out* o, std::size_t room) noexcept
{
    constexpr std::size_t kShortRun = 8;
    std::size_t i = 0;
    for (bool blocks = false;; blocks = true) {
        const std::size_t n = blocks || room < kShortRun ? room : kShortRun;
        while (i != n && static_cast<uint32_t>(p[i]) <= 0x7Fu) {
            o[i] = static_cast<Out>(p[i]);
            ++i;
        }
        if (blocks || i != kShortRun) {
            return i;
        }
        while (room - i >= kAsciiBlock && IsAsciiBlock(p + i)) {
            CopyBlock(p + i, o + i);
            i += kAsciiBlock;
        }
    }
}

// The same for the run at p, as far as input (up to last) and room (up to
// outEnd) last.
template <class In, class Out>
std::size_t CopyAsciiRun(const In* p, const In* last, Out* o, Out* outEnd) noexcept
{
    const std::size_t input = static_cast<std::size_t>(last - p);
    const std::size_t room = static_cast<std::size_t>(outEnd - o);
    return CopyAsciiRun(p, o, input < room ? input : room);
}

// Copies the n units at p (part to twice part of them), when all are ASCII,
// to o as two parts of part units, the second ending with the last unit, and
// reports whether it did; writes nothing otherwise.
template <std::size_t part, class In, class Out>
bool CopyAsciiParts(const In* p, std::size_t n, Out* o) noexcept
{
    const std::size_t back = n - part;
    if (!IsAsciiPart<part>(p) || !IsAsciiPart<part>(p + back)) return false;
    CopyPart<part>(p, o);
    CopyPart<part>(p + back, o + back);
    return true;
}

// The same for n units up to 16: the end of a string whose buffer ends with
// it, in overlapping halves or quarters, reading and writing nothing outside
// the n units.
template <class In, class Out>
bool CopyAsciiTail(const In* p, std::size_t n, Out* o) noexcept
{
    if (n >= 8) return CopyAsciiParts<8>(p, n, o);
    if (n >= 4) return CopyAsciiParts<4>(p, n, o);
    uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= static_cast<uint32_t>(p[i]);
    if (any > 0x7Fu) return false;
    for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<Out>(p[i]);
    return true;
}

// Copies the n units at p to o for as long as they are ASCII, writing only
// into [o, o + n), and returns how many it copied: all n, or the start of
// the block that holds the first other unit. Whole blocks, the last one
// overlapping those before it.
template <class In, class Out>
std::size_t CopyAsciiString(const In* p, std::size_t n, Out* o) noexcept
{
    if (n < kAsciiBlock) {
        return CopyAsciiTail(p, n, o) ? n : 0;
    }
    std::size_t i = 0;
    for (; n - i > kAsciiBlock; i += kAsciiBlock) {
        if (!IsAsciiBlock(p + i)) return i;
        CopyBlock(p + i, o + i);
    }
    const std::size_t last = n - kAsciiBlock;
    if (!IsAsciiBlock(p + last)) return i;
    CopyBlock(p + last, o + last);
    return n;
}

}  // namespace detail
}  // namespace core
}  // namespace zu
