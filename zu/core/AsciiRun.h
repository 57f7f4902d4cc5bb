// The one fast path of the conversions: the ASCII run at the start of a
// text, copied bytes to wide units or wide units to bytes, unit for unit, or
// measured.
//
// Built for SSE2 (part of every x86-64 processor) it takes whole blocks of
// 16 units, the last one overlapping the others; built with
// ZU_CORE_PLAIN_ASCII_RUN defined, or without SSE2, it is the plain unit loop
// alone. The conversion tests run over both builds. A run between other
// characters is mostly shorter than a block, and a block that fails costs
// more than the units it would have taken: the Inner forms take
// kUnitsBeforeBlocks units one by one before blocks may take over.
// Stateless; safe on any number of threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(ZU_CORE_PLAIN_ASCII_RUN)
#include <emmintrin.h>
#define ZU_CORE_ASCII_BLOCKS 1
#endif

namespace zu {
namespace core {
namespace detail {

namespace ascii_run {

#if defined(ZU_CORE_ASCII_BLOCKS)

constexpr std::size_t kBlock = 16;

// Copies the 16 bytes at p to o as wide units when all are ASCII, and
// reports whether it did; writes nothing otherwise.
inline bool CopyAsciiBlock(const unsigned char* p, wchar_t* o) noexcept
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(bytes) != 0) {
        return false;  // a byte above 0x7F
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    __m128i* q = reinterpret_cast<__m128i*>(o);
    _mm_storeu_si128(q, _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(q + 2, _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(q + 3, _mm_unpackhi_epi16(high, zero));
    return true;
}

// Whether the 16 wide units at p are all ASCII: no bit from 7 up set.
inline bool IsAsciiBlock(const wchar_t* p) noexcept
{
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                     _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), _mm_setzero_si128())) ==
           0xFFFF;
}

// Copies the 16 wide units at p to o as bytes when all are ASCII, and
// reports whether it did; writes nothing otherwise.
inline bool CopyAsciiBlock(const wchar_t* p, char* o) noexcept
{
    if (!IsAsciiBlock(p)) {
        return false;
    }
    // Saturating packs are exact for values up to 0x7F.
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    const __m128i low = _mm_packs_epi32(_mm_loadu_si128(q), _mm_loadu_si128(q + 1));
    const __m128i high = _mm_packs_epi32(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(low, high));
    return true;
}

// Takes n units by whole blocks while they are ASCII, through take(i),
// which copies or checks the block starting at unit i; a last part shorter
// than a block goes as the block that ends at n, overlapping those before
// it. Returns how many units the blocks took: n, or where the first block
// that is not all ASCII starts.
template <class Take>
inline std::size_t TakeAsciiBlocks(std::size_t n, Take take) noexcept
{
    if (n < kBlock) {
        return 0;
    }
    std::size_t i = 0;
    for (; n - i >= kBlock; i += kBlock) {
        if (!take(i)) {
            return i;
        }
    }
    return i == n || take(n - kBlock) ? n : i;
}

template <class In, class Out>
inline std::size_t CopyAsciiBlocks(const In* p, std::size_t n, Out* o) noexcept
{
    return TakeAsciiBlocks(n, [p, o](std::size_t i) { return CopyAsciiBlock(p + i, o + i); });
}

inline std::size_t AsciiBlocksLength(const wchar_t* p, std::size_t n) noexcept
{
    return TakeAsciiBlocks(n, [p](std::size_t i) { return IsAsciiBlock(p + i); });
}

#else

template <class In, class Out>
inline std::size_t CopyAsciiBlocks(const In* /*p*/, std::size_t /*n*/, Out* /*o*/) noexcept
{
    return 0;
}

inline std::size_t AsciiBlocksLength(const wchar_t* /*p*/, std::size_t /*n*/) noexcept
{
    return 0;
}

#endif

// Whether the unit is ASCII (wide units taken as unsigned).
template <class In>
inline bool IsAscii(In unit) noexcept
{
    return static_cast<uint32_t>(unit) <= 0x7Fu;
}

// Goes on unit by unit from i, where the blocks stopped.
template <class In, class Out>
inline std::size_t CopyAsciiUnits(const In* p, std::size_t i, std::size_t n, Out* o) noexcept
{
    while (i != n && IsAscii(p[i])) {
        o[i] = static_cast<Out>(p[i]);
        ++i;
    }
    return i;
}

}  // namespace ascii_run

// Copies the units of [p, p + n) to o for as long as they are ASCII and
// returns how many it copied: the index of the first other unit, or n.
// Reads nothing outside [p, p + n) and writes only the units it copies.
template <class In, class Out>
inline std::size_t CopyAsciiRun(const In* p, std::size_t n, Out* o) noexcept
{
    return ascii_run::CopyAsciiUnits(p, ascii_run::CopyAsciiBlocks(p, n, o), n, o);
}

// Units an inner run is taken one by one before blocks may take over: the
// length from which, on mixed text, blocks start to pay.
constexpr std::size_t kUnitsBeforeBlocks = 16;

// CopyAsciiRun for a run between other characters.
template <class In, class Out>
inline std::size_t CopyInnerAsciiRun(const In* p, std::size_t n, Out* o) noexcept
{
    const std::size_t i = ascii_run::CopyAsciiUnits(p, 0, std::min(n, kUnitsBeforeBlocks), o);
    if (i != kUnitsBeforeBlocks) {
        return i;  // the run or the input ended
    }
    return i + CopyAsciiRun(p + i, n - i, o + i);
}

// The length of the ASCII run at the start of [p, p + n), as
// CopyInnerAsciiRun would copy it, without copying.
inline std::size_t InnerAsciiRunLength(const wchar_t* p, std::size_t n) noexcept
{
    const std::size_t first = std::min(n, kUnitsBeforeBlocks);
    std::size_t i = 0;
    while (i != first && ascii_run::IsAscii(p[i])) ++i;
    if (i != kUnitsBeforeBlocks) {
        return i;
    }
    i += ascii_run::AsciiBlocksLength(p + i, n - i);
    while (i != n && ascii_run::IsAscii(p[i])) ++i;
    return i;
}

}  // namespace detail
}  // namespace core
}  // namespace zu
