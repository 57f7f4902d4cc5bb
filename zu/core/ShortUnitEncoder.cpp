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

// For each pair of four-bit masks, the units of four 32-bit lanes that take
// two bytes or more (low half) and three (high half): the shuffle that keeps
// the first one, two or three bytes of each lane, and the bytes kept.
constexpr ShuffleTable MakeThreeByteTable()
{
    ShuffleTable t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned length = 1 + ((mask >> lane) & 1u) + ((mask >> (lane + 4)) & 1u);
            for (unsigned k = 0; k < length; ++k) {
                t.shuffle[mask][n++] = static_cast<unsigned char>(4 * lane + k);
            }
        }
        t.length[mask] = static_cast<unsigned char>(n);
        for (; n < 16; ++n) t.shuffle[mask][n] = 0x80u;  // zero
    }
    return t;
}

constexpr ShuffleTable kThreeByteShuffles = MakeThreeByteTable();

// Encodes the four units of u, all below 0x10000, at o and moves o past
// them; 16 bytes are stored. Each lane first gets its whole sequence, lead
// byte lowest.
__attribute__((target("ssse3"))) inline void EncodeFourBelow0x10000(__m128i u, char*& o)
{
    const __m128i low6 = _mm_and_si128(u, _mm_set1_epi32(0x3F));
    const __m128i mid6 = _mm_and_si128(_mm_srli_epi32(u, 6), _mm_set1_epi32(0x3F));
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(u, 6), _mm_set1_epi32(0x80C0)),
                                     _mm_slli_epi32(low6, 8));
    const __m128i three =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(u, 12), _mm_set1_epi32(0x8080E0)),
                     _mm_or_si128(_mm_slli_epi32(mid6, 8), _mm_slli_epi32(low6, 16)));
    const __m128i isTwo = _mm_cmpgt_epi32(u, _mm_set1_epi32(0x7F));
    const __m128i isThree = _mm_cmpgt_epi32(u, _mm_set1_epi32(0x7FF));
    const __m128i lanes = _mm_or_si128(
        _mm_and_si128(isThree, three),
        _mm_andnot_si128(isThree,
                         _mm_or_si128(_mm_and_si128(isTwo, two), _mm_andnot_si128(isTwo, u))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(isTwo))) |
                          (static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(isThree))) << 4);
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kThreeByteShuffles.shuffle[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, shuffle));
    o += kThreeByteShuffles.length[mask];
}

// True when every unit of v is below 2^bits.
__attribute__((target("ssse3"))) inline bool AllBelow(__m128i v, int bits)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(v, bits), _mm_setzero_si128())) ==
           0xFFFF;
}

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
        // Units without an encoding have the top bit set, so they are in none
        // of the ranges below.
        const __m128i any = _mm_or_si128(a, b);
        if (!AllBelow(any, 11)) {
            // Two stores of 16 bytes, the second up to 12 bytes further.
            if (!AllBelow(any, 16) || outEnd - o < 28) {
                break;
            }
            EncodeFourBelow0x10000(a, o);
            EncodeFourBelow0x10000(b, o);
            p += 8;
            continue;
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
