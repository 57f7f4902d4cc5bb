#include "zu/core/ShortUnitEncoder.h"

#include <cstdint>

#include "zu/core/AsciiBlock.h"

// Only where the build targets SSE2, like the ASCII blocks, so that a build
// without it is scalar throughout.
#if defined(__SSE2__)
#include <immintrin.h>
#define ZU_CORE_SHORT_UNIT_BLOCKS 1
#endif

namespace zu {
namespace core {
namespace detail {

#if defined(ZU_CORE_SHORT_UNIT_BLOCKS)

namespace {

// For each mask of which of the eight 16-bit lanes hold one-byte sequences:
// the shuffle that keeps the low byte of those lanes and both bytes (lead
// first) of the others, and the number of bytes kept.
struct ShuffleTable {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr ShuffleTable MakeShuffleTable()
{
    ShuffleTable t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            t.shuffle[mask][n++] = static_cast<unsigned char>(2 * lane);
            if ((mask & (1u << lane)) == 0)
                t.shuffle[mask][n++] = static_cast<unsigned char>(2 * lane + 1);
        }
        t.length[mask] = static_cast<unsigned char>(n);
        for (; n < 16; ++n) t.shuffle[mask][n] = 0x80u;  // zero
    }
    return t;
}

constexpr ShuffleTable kShuffles = MakeShuffleTable();

__attribute__((target("ssse3"))) EncodeCursor EncodeBlocks(const wchar_t* p, const wchar_t* last,
                                                           char* o, char* outEnd)
{
    const __m128i zero = _mm_setzero_si128();
    while (last - p >= 8 && outEnd - o >= 16) {
        if (last - p >= 16 && IsAsciiBlock(p)) {
            CopyBlock(p, o);
            p += 16;
            o += 16;
            continue;
        }
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        // Every unit below 0x800 (units without an encoding have the top bit set).
        const __m128i high = _mm_srli_epi32(_mm_or_si128(a, b), 11);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, zero)) != 0xFFFF) {
            break;
        }
        const __m128i u = _mm_packs_epi32(a, b);  // exact: all below 0x800
        const __m128i lead = _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0xC0));
        const __m128i trail =
            _mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i pair = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
        const __m128i single = _mm_cmplt_epi16(u, _mm_set1_epi16(0x80));
        const __m128i lanes =
            _mm_or_si128(_mm_and_si128(single, u), _mm_andnot_si128(single, pair));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(single, zero))) & 0xFFu;
        const __m128i shuffle =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles.shuffle[mask]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, shuffle));
        o += kShuffles.length[mask];
        p += 8;
    }
    return EncodeCursor{p, o};
}

}  // namespace

bool ShortUnitBlocksAvailable() noexcept
{
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

EncodeCursor EncodeShortUnitBlocks(const wchar_t* p, const wchar_t* last, char* o, char* outEnd)
{
    if (!ShortUnitBlocksAvailable()) {
        return EncodeCursor{p, o};
    }
    return EncodeBlocks(p, last, o, outEnd);
}

#else

bool ShortUnitBlocksAvailable() noexcept
{
    return false;
}

EncodeCursor EncodeShortUnitBlocks(const wchar_t* p, const wchar_t*, char* o, char*)
{
    return EncodeCursor{p, o};
}

#endif

}  // namespace detail
}  // namespace core
}  // namespace zu
