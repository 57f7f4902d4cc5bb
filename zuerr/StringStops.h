// Finding the first byte of a set in a byte range: 16 bytes at a time
// where SSE2 is there, one by one otherwise. The writer looks for bytes to
// escape with it, the JSON end scanner for the end of a string's plain run.
// Nothing here reads outside the range it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zuerr {

inline bool IsJsonSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

inline uint64_t LoadWord(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The bytes that end a plain run inside a JSON string: quote, backslash,
// control bytes. In(block) marks them with 0xFF, every other byte with 0.
struct StringStops {
    static bool Is(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }
#ifdef __SSE2__
    static __m128i In(__m128i b)
    {
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b);
        const __m128i quote = _mm_cmpeq_epi8(b, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'));
        return _mm_or_si128(control, _mm_or_si128(quote, backslash));
    }
#endif
};

template <typename Stops>
const char* FindStopByByte(const char* p, const char* end)
{
    while (p != end && !Stops::Is(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

#ifdef __SSE2__
constexpr std::ptrdiff_t kBlock = 16;

inline __m128i LoadBlock(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 8 bytes at p and the 8 ending at end, 8 <= end - p < 16, in one block.
inline __m128i LoadTwoWords(const char* p, const char* end)
{
    return _mm_set_epi64x(static_cast<long long>(LoadWord(end - 8)),
                          static_cast<long long>(LoadWord(p)));
}

// Bit i set when byte i of the block is a stop.
template <typename Stops>
unsigned StopBits(__m128i block)
{
    return static_cast<unsigned>(_mm_movemask_epi8(Stops::In(block)));
}

// The first stop in [p, end), or end, reading no byte outside the range:
// whole blocks first, then the last 8 to 15 bytes as two words that overlap,
// the first one covering the overlap, or the last few bytes one by one.
template <typename Stops>
const char* FindStop(const char* p, const char* end)
{
    for (; end - p >= kBlock; p += kBlock) {
        if (const unsigned bits = StopBits<Stops>(LoadBlock(p))) {
            return p + __builtin_ctz(bits);
        }
    }
    if (end - p < 8) {
        return FindStopByByte<Stops>(p, end);
    }
    const unsigned bits = StopBits<Stops>(LoadTwoWords(p, end));
    if (bits == 0) {
        return end;
    }
    const unsigned i = static_cast<unsigned>(__builtin_ctz(bits));
    return i < 8 ? p + i : end - 16 + i;
}
#else
template <typename Stops>
const char* FindStop(const char* p, const char* end)
{
    return FindStopByByte<Stops>(p, end);
}
#endif

}  // namespace zuerr
