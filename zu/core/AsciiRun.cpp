#include "zu/core/AsciiRun.h"

#include <cstdint>

#if defined(__SSE2__) && !defined(ZU_CORE_PLAIN_ASCII_RUN)
#include <emmintrin.h>
#define ZU_CORE_ASCII_BLOCKS 1
#endif

namespace zu {
namespace core {
namespace detail {

namespace {

#if defined(ZU_CORE_ASCII_BLOCKS)

constexpr std::size_t kBlock = 16;

// Copies the whole blocks of ASCII bytes at the start of [p, p + n) and
// returns how many bytes they hold.
std::size_t CopyAsciiBlocks(const unsigned char* p, std::size_t n, wchar_t* o) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; n - i >= kBlock; i += kBlock) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(bytes) != 0) {
            break;  // a byte above 0x7F
        }
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        __m128i* q = reinterpret_cast<__m128i*>(o + i);
        _mm_storeu_si128(q, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(q + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(q + 3, _mm_unpackhi_epi16(high, zero));
    }
    return i;
}

// The same for wide units to bytes.
std::size_t CopyAsciiBlocks(const wchar_t* p, std::size_t n, char* o) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; n - i >= kBlock; i += kBlock) {
        const __m128i* q = reinterpret_cast<const __m128i*>(p + i);
        const __m128i a = _mm_loadu_si128(q);
        const __m128i b = _mm_loadu_si128(q + 1);
        const __m128i c = _mm_loadu_si128(q + 2);
        const __m128i d = _mm_loadu_si128(q + 3);
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), zero)) != 0xFFFF) {
            break;  // a unit above 0x7F
        }
        // Saturating packs are exact for values up to 0x7F.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), bytes);
    }
    return i;
}

#else

template <class In, class Out>
std::size_t CopyAsciiBlocks(const In* /*p*/, std::size_t /*n*/, Out* /*o*/) noexcept
{
    return 0;
}

#endif

// Goes on unit by unit from i, where the blocks stopped.
template <class In, class Out>
std::size_t CopyAsciiUnits(const In* p, std::size_t i, std::size_t n, Out* o) noexcept
{
    while (i != n && static_cast<uint32_t>(p[i]) <= 0x7Fu) {
        o[i] = static_cast<Out>(p[i]);
        ++i;
    }
    return i;
}

}  // namespace

std::size_t CopyAsciiRun(const unsigned char* p, std::size_t n, wchar_t* o) noexcept
{
    return CopyAsciiUnits(p, CopyAsciiBlocks(p, n, o), n, o);
}

std::size_t CopyAsciiRun(const wchar_t* p, std::size_t n, char* o) noexcept
{
    return CopyAsciiUnits(p, CopyAsciiBlocks(p, n, o), n, o);
}

}  // namespace detail
}  // namespace core
}  // namespace zu
