#include "zu/core/ShortSequenceDecoder.h"

#include <cstdint>

#include "zu/core/AsciiBlock.h"

// Only where the build targets SSE2, like the ASCII blocks, so that a build
// without it is scalar throughout.
#if defined(__SSE2__)
#include <immintrin.h>
#define ZU_CORE_SHORT_SEQUENCE_BLOCKS 1
#endif

namespace zu {
namespace core {
namespace detail {

#if defined(ZU_CORE_SHORT_SEQUENCE_BLOCKS)

namespace {

// For each mask of which of the eight 16-bit lanes to keep: the shuffle that
// moves those lanes, in order, to the front, and how many there are.
struct PackTable {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char count[256];
};

constexpr PackTable MakePackTable()
{
    PackTable t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((mask & (1u << lane)) == 0) continue;
            t.shuffle[mask][n++] = static_cast<unsigned char>(2 * lane);
            t.shuffle[mask][n++] = static_cast<unsigned char>(2 * lane + 1);
        }
        t.count[mask] = static_cast<unsigned char>(n / 2);
        for (; n < 16; ++n) t.shuffle[mask][n] = 0x80u;  // zero
    }
    return t;
}

constexpr PackTable kPack = MakePackTable();

// Bit i set where byte i of v equals b.
__attribute__((target("ssse3"))) inline unsigned Equal(__m128i v, int b)
{
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)))));
}

// Bit i set where byte i of v, masked, equals b.
__attribute__((target("ssse3"))) inline unsigned Masked(__m128i v, int mask, int b)
{
    return Equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(mask))), b);
}

// Bit i set where byte i of v is at least b.
__attribute__((target("ssse3"))) inline unsigned AtLeast(__m128i v, int b)
{
    const __m128i floor = _mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(b)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(floor, v)));
}

__attribute__((target("ssse3"))) inline __m128i Bytes(int b)
{
    return _mm_set1_epi8(static_cast<char>(b));
}

__attribute__((target("ssse3"))) inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Widens the 16-bit lanes of v picked by keep to units at o and moves o past
// them; eight units are stored.
__attribute__((target("ssse3"))) inline void StoreLanes(__m128i v, unsigned keep, wchar_t*& o)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i packed =
        _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[keep])));
    __m128i* q = reinterpret_cast<__m128i*>(o);
    _mm_storeu_si128(q, _mm_unpacklo_epi16(packed, zero));
    _mm_storeu_si128(q + 1, _mm_unpackhi_epi16(packed, zero));
    o += kPack.count[keep];
}

// Number of leading bytes of the block at v that hold whole sequences of one
// to three bytes, all valid; 0 when there are none or anything before the
// first longer sequence is invalid. Bit i of leads is set for each sequence
// start among them.
__attribute__((target("ssse3"))) unsigned TakenBytes(__m128i v, unsigned* leads)
{
    const unsigned continuation = Masked(v, 0xC0, 0x80);
    const unsigned lead2 = Masked(v, 0xE0, 0xC0);  // the overlong 0xC0 and 0xC1 among them
    const unsigned lead3 = Masked(v, 0xF0, 0xE0);
    // Longer sequences, and those that would run past the block, end the part taken.
    const unsigned cut = AtLeast(v, 0xF0) | (lead2 & 0x8000u) | (lead3 & 0xC000u);
    const unsigned n = cut == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(cut));
    const unsigned inside = (1u << n) - 1;
    const unsigned l2 = lead2 & inside;
    const unsigned l3 = lead3 & inside;
    // Exactly the bytes that the leads call for are continuation bytes.
    const unsigned needed = ((l2 | l3) << 1) | (l3 << 2);
    const unsigned overlong2 = Masked(v, 0xFE, 0xC0) & inside;
    const unsigned overlong3 = Equal(v, 0xE0) & inside & (~AtLeast(v, 0xA0) >> 1);
    if (needed != (continuation & inside) || (overlong2 | overlong3) != 0) {
        return 0;
    }
    *leads = inside & ~continuation;
    return n;
}

__attribute__((target("ssse3"))) DecodeCursor DecodeBlocks(const unsigned char* p,
                                                           const unsigned char* end, wchar_t* o,
                                                           wchar_t* outEnd)
{
    while (end - p >= 16 && outEnd - o >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(v) == 0) {
            CopyBlock(p, o);
            p += 16;
            o += 16;
            continue;
        }
        unsigned leads = 0;
        const unsigned n = TakenBytes(v, &leads);
        if (n == 0) {
            break;
        }
        // Each sequence start gets the 16 bits of its code point, built as a
        // low and a high byte from the lead byte and the one or two after it.
        const __m128i b1 = _mm_srli_si128(v, 1);
        const __m128i b2 = _mm_srli_si128(v, 2);
        const __m128i is2 = _mm_cmpeq_epi8(_mm_and_si128(v, Bytes(0xE0)), Bytes(0xC0));
        const __m128i is3 = _mm_cmpeq_epi8(_mm_and_si128(v, Bytes(0xF0)), Bytes(0xE0));
        const __m128i top2 = Bytes(0xC0);
        const __m128i low6 = Bytes(0x3F);
        const __m128i low2 =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 6), top2), _mm_and_si128(b1, low6));
        const __m128i low3 =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b1, 6), top2), _mm_and_si128(b2, low6));
        const __m128i high2 = _mm_and_si128(_mm_srli_epi16(v, 2), Bytes(0x07));
        const __m128i high3 = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), Bytes(0xF0)),
                                           _mm_and_si128(_mm_srli_epi16(b1, 2), Bytes(0x0F)));
        const __m128i low = Select(is3, low3, Select(is2, low2, v));
        const __m128i high = _mm_or_si128(_mm_and_si128(is3, high3), _mm_and_si128(is2, high2));
        StoreLanes(_mm_unpacklo_epi8(low, high), leads & 0xFFu, o);
        StoreLanes(_mm_unpackhi_epi8(low, high), leads >> 8, o);
        p += n;
    }
    return DecodeCursor{p, o};
}

}  // namespace

bool ShortSequenceBlocksAvailable() noexcept
{
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

DecodeCursor DecodeShortSequenceBlocks(const unsigned char* p, const unsigned char* end, wchar_t* o,
                                       wchar_t* outEnd)
{
    if (!ShortSequenceBlocksAvailable()) {
        return DecodeCursor{p, o};
    }
    return DecodeBlocks(p, end, o, outEnd);
}

#else

bool ShortSequenceBlocksAvailable() noexcept
{
    return false;
}

DecodeCursor DecodeShortSequenceBlocks(const unsigned char* p, const unsigned char*, wchar_t* o,
                                       wchar_t*)
{
    return DecodeCursor{p, o};
}

#endif

}  // namespace detail
}  // namespace core
}  // namespace zu
