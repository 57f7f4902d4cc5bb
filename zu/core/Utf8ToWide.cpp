#include "zu/core/Utf8ToWide.h"

#include <algorithm>
#include <cstring>

#include "zu/core/AsciiBlock.h"
#include "zu/core/Exception.h"
#include "zu/core/ShortSequenceDecoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zu {
namespace core {

namespace {

constexpr bool IsContinuation(unsigned char b) noexcept
{
    return (b & 0xC0u) == 0x80u;
}

// Reversed input ranges are a caller error, not malformed text.
void CheckInputRange(const char* first, const char* last)
{
    if (last < first) {
        ZU_CORE_THROW(InvalidArgument);
    }
}

// Sequence length by lead byte (0: cannot start a sequence) and the lowest
// first continuation byte that is not overlong.
struct LeadTable {
    unsigned char length[256];
    unsigned char minFirst[256];
};

constexpr LeadTable MakeLeadTable()
{
    LeadTable t{};
    for (unsigned c = 0; c < 256; ++c) {
        t.minFirst[c] = 0x80u;
        if (c <= 0x7Fu) {
            t.length[c] = 1;
        } else if (c >= 0xC2u && c <= 0xDFu) {
            t.length[c] = 2;
        } else if (c >= 0xE0u && c <= 0xEFu) {
            t.length[c] = 3;
        } else if (c >= 0xF0u && c <= 0xF7u) {
            t.length[c] = 4;
        } else if (c >= 0xF8u && c <= 0xFBu) {
            t.length[c] = 5;
        } else if (c >= 0xFCu && c <= 0xFDu) {
            t.length[c] = 6;
        }
    }
    t.minFirst[0xE0] = 0xA0u;
    t.minFirst[0xF0] = 0x90u;
    t.minFirst[0xF8] = 0x88u;
    t.minFirst[0xFC] = 0x84u;
    return t;
}

constexpr LeadTable kLead = MakeLeadTable();

using Cursor = detail::DecodeCursor;

[[noreturn]] void ThrowInvalidSequence()
{
    ZU_CORE_THROW(InvalidSequence);
}

// Decodes the multi-byte sequence at p (lead byte above 0x7F, p before end)
// into *o and returns its length; the same validation as
// DecodeUtf8Sequence.
std::size_t DecodeMultiByte(const unsigned char* p, const unsigned char* end, wchar_t* o)
{
    const unsigned c = *p;
    const std::size_t length = kLead.length[c];
    if (length == 0 || static_cast<std::size_t>(end - p) < length) {
        ThrowInvalidSequence();
    }
    // Every continuation byte lies before end, so all can be read at once.
    const unsigned b1 = p[1];
    if (b1 < kLead.minFirst[c] || b1 > 0xBFu) {
        ThrowInvalidSequence();
    }
    uint32_t value = ((c & (0x7Fu >> length)) << 6) | (b1 & 0x3Fu);
    if (length == 2) {
        *o = static_cast<wchar_t>(value);
        return 2;
    }
    const unsigned b2 = p[2];
    if (!IsContinuation(static_cast<unsigned char>(b2))) {
        ThrowInvalidSequence();
    }
    value = (value << 6) | (b2 & 0x3Fu);
    for (std::size_t i = 3; i < length; ++i) {
        const unsigned b = p[i];
        if (!IsContinuation(static_cast<unsigned char>(b))) {
            ThrowInvalidSequence();
        }
        value = (value << 6) | (b & 0x3Fu);
    }
    *o = static_cast<wchar_t>(value);
    return length;
}

// Decodes from p while input and room remain, validating as it goes, and
// writes only the units it decodes. Branches follow the runs that text is
// made of: ASCII runs, and two- and three-byte sequences inline.
Cursor DecodeRun(const unsigned char* p, const unsigned char* end, wchar_t* o, wchar_t* outEnd)
{
    // A sequence takes at least one byte for its one unit, so no room check
    // is needed while fewer bytes were read than units were free at first;
    // and stopping two bytes short of end spares two- and three-byte
    // sequences the end check.
    for (;;) {
        const std::size_t span =
            std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(outEnd - o));
        if (span == 0 || end - p < 3) {
            break;
        }
        const unsigned char* const stop = p + std::min(span, static_cast<std::size_t>(end - p) - 2);
        while (p < stop) {
            const unsigned c = *p;
            if (c <= 0x7Fu) {
                // One unit per byte: a run may go on past stop.
                const std::size_t n = detail::CopyAsciiRun(p, end, o, outEnd);
                p += n;
                o += n;
            } else if (c >= 0xC2u && c <= 0xDFu && IsContinuation(p[1])) {
                *o++ = static_cast<wchar_t>(((c & 0x1Fu) << 6) | (p[1] & 0x3Fu));
                p += 2;
            } else if ((c & 0xF0u) == 0xE0u && p[1] >= kLead.minFirst[c] && p[1] <= 0xBFu &&
                       IsContinuation(p[2])) {
                *o++ = static_cast<wchar_t>(((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) |
                                            (p[2] & 0x3Fu));
                p += 3;
            } else {
                p += DecodeMultiByte(p, end, o);  // longer sequences, and every failure
                ++o;
            }
        }
    }
    while (p != end && o != outEnd) {
        if (*p <= 0x7Fu) {
            *o++ = static_cast<wchar_t>(*p++);
        } else {
            p += DecodeMultiByte(p, end, o);
            ++o;
        }
    }
    return Cursor{p, o};
}

// DecodeRun for a buffer filled up to outEnd afterwards, which the block
// decoder may store spare units into: blocks of short sequences where the
// processor has them, one sequence by the scalar path wherever the blocks
// stop. What the blocks leave of a sized string ends it exactly, so an ASCII
// end of up to a block goes at once; anything else by the scalar path.
Cursor DecodeFillingRun(const unsigned char* p, const unsigned char* end, wchar_t* o,
                        wchar_t* outEnd)
{
    if (detail::ShortSequenceBlocksAvailable()) {
        for (;;) {
            const Cursor blocks = detail::DecodeShortSequenceBlocks(p, end, o, outEnd);
            p = blocks.in;
            o = blocks.out;
            if (end - p < 16 || outEnd - o < 16) {
                break;
            }
            if (*p <= 0x7Fu) {
                *o = static_cast<wchar_t>(*p++);
            } else {
                p += DecodeMultiByte(p, end, o);  // a longer sequence, or a failure
            }
            ++o;
        }
    }
    const std::size_t rest = static_cast<std::size_t>(end - p);
    if (rest <= detail::kAsciiBlock && outEnd - o == end - p && detail::CopyAsciiTail(p, rest, o)) {
        return Cursor{end, outEnd};
    }
    return DecodeRun(p, end, o, outEnd);
}

// Bytes of [p, p + n) that are not continuation bytes: the number of code
// points when the text is valid. For fewer than 16 bytes.
std::size_t CountLeadBytesOfPart(const unsigned char* p, std::size_t n) noexcept
{
    std::size_t count = 0;
    std::size_t i = 0;
    if (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const uint64_t continuation = (w & ~(w << 1)) & 0x8080808080808080u;  // 10xxxxxx
        count = 8 - static_cast<std::size_t>(((continuation >> 7) * 0x0101010101010101u) >> 56);
        i = 8;
    }
    for (; i != n; ++i) count += IsContinuation(p[i]) ? 0 : 1;
    return count;
}

#if defined(__SSE2__)

std::size_t CountLeadBytes(const unsigned char* p, std::size_t n) noexcept
{
    if (n < 16) {
        return CountLeadBytesOfPart(p, n);
    }
    // Signed, the continuation bytes are exactly those below -64 (0xC0).
    const __m128i floor = _mm_set1_epi8(-0x40);
    const __m128i zero = _mm_setzero_si128();
    auto sum = [zero](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    };
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    if (n <= 32 && _mm_movemask_epi8(_mm_or_si128(first, last)) == 0) {
        return n;  // a short ASCII string, the common case: two blocks, maybe overlapping
    }
    std::size_t continuation = 0;
    std::size_t i = 0;
    while (n - i >= 16) {
        // Per-lane tallies, at most 255 blocks at a time.
        const std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
        __m128i tallies = zero;
        for (std::size_t k = 0; k < blocks; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            tallies = _mm_sub_epi8(tallies, _mm_cmplt_epi8(v, floor));
        }
        continuation += sum(tallies);
    }
    if (i != n) {
        // The last block once more, less the bytes already counted.
        alignas(16) static const unsigned char kNew[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kNew + (n - i)));
        continuation += sum(_mm_and_si128(_mm_cmplt_epi8(last, floor), fresh));
    }
    return n - continuation;
}

#else

std::size_t CountLeadBytes(const unsigned char* p, std::size_t n) noexcept
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (n - i >= 16) {
        // Per-lane tallies, at most 255 blocks at a time: a plain loop that
        // the compiler turns into vector compares.
        const std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
        unsigned char tallies[16] = {};
        for (std::size_t k = 0; k < blocks; ++k, i += 16) {
            for (std::size_t j = 0; j < 16; ++j) {
                tallies[j] += static_cast<unsigned char>(!IsContinuation(p[i + j]));
            }
        }
        for (unsigned char t : tallies) count += t;
    }
    return count + CountLeadBytesOfPart(p + i, n - i);
}

#endif

}  // namespace

int DecodeUtf8Sequence(const unsigned char* p, const unsigned char* last, int32_t* out,
                       bool lengthOnly)
{
    *out = 0;
    if (p == nullptr || !(p < last)) {
        ZU_CORE_THROW(InvalidSequence);  // no lead byte before last
    }
    const unsigned char c = *p;
    if (c <= 0x7Fu) {
        if (!lengthOnly) {
            *out = static_cast<int32_t>(c);
        }
        return 1;
    }

    int length;
    uint32_t value;
    unsigned char minFirst = 0x80u;  // lowest first continuation byte that is not overlong
    if (c < 0xC2u) {
        // A continuation byte in lead position, or the overlong leads 0xC0/0xC1.
        ZU_CORE_THROW(InvalidSequence);
    }
    if (c <= 0xDFu) {
        length = 2;
        value = c & 0x1Fu;
    } else if (c <= 0xEFu) {
        length = 3;
        value = c & 0x0Fu;
        if (c == 0xE0u) minFirst = 0xA0u;
    } else if (c <= 0xF7u) {
        length = 4;
        value = c & 0x07u;
        if (c == 0xF0u) minFirst = 0x90u;
    } else if (c <= 0xFBu) {
        length = 5;
        value = c & 0x03u;
        if (c == 0xF8u) minFirst = 0x88u;
    } else if (c <= 0xFDu) {
        length = 6;
        value = c & 0x01u;
        if (c == 0xFCu) minFirst = 0x84u;
    } else {
        ZU_CORE_THROW(InvalidSequence);  // 0xFE, 0xFF
    }

    // Examined in order, stopping at the first byte that is missing or is not
    // a continuation byte: nothing at or beyond last is read.
    const std::size_t available = static_cast<std::size_t>(last - p);
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= available) {
            ZU_CORE_THROW(InvalidSequence);  // runs past the end
        }
        const unsigned char b = p[i];
        if (!IsContinuation(b) || (i == 1 && b < minFirst)) {
            ZU_CORE_THROW(InvalidSequence);
        }
        value = (value << 6) | (b & 0x3Fu);
    }
    if (!lengthOnly) {
        *out = static_cast<int32_t>(value);  // at most 0x7FFFFFFF
    }
    return length;
}

std::size_t CountUtf8CodePoints(const char* first, const char* last)
{
    if (first == nullptr) {
        return 0;
    }
    CheckInputRange(first, last);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(first);
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(last);
    std::size_t count = 0;
    int32_t unused;
    while (p != end) {
        // DecodeUtf8Sequence never reports a sequence that ends beyond end.
        p += DecodeUtf8Sequence(p, end, &unused, true);
        ++count;
    }
    return count;
}

std::size_t Utf8ToWide(const char* first, const char* last, wchar_t* outFirst, wchar_t* outLast)
{
    if (outFirst == nullptr || outLast < outFirst) {
        ZU_CORE_THROW(InvalidArgument);
    }
    if (first == nullptr) {
        return 0;
    }
    CheckInputRange(first, last);
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(last);
    const Cursor stop =
        DecodeRun(reinterpret_cast<const unsigned char*>(first), end, outFirst, outLast);
    if (stop.in != end) {
        ZU_CORE_THROW(BufferOverflow);
    }
    return static_cast<std::size_t>(stop.out - outFirst);
}

namespace detail {

std::size_t Utf8CutLength(const char* s, std::size_t n, std::size_t limit) noexcept
{
    if (n <= limit) {
        return n;
    }
    // s[limit] exists. Back up over continuation bytes to the lead byte of the
    // sequence the cut would split; that lead byte is dropped too.
    std::size_t cut = limit;
    while (cut != 0 && IsContinuation(static_cast<unsigned char>(s[cut]))) {
        --cut;
    }
    // cut == 0: either s[0] is the lead byte or there is none; both give empty.
    return cut;
}

}  // namespace detail

std::wstring& Utf8ToWide(const char* s, std::size_t n, std::wstring& out)
{
    if (s == nullptr || n == 0) {
        out.clear();
        return out;
    }
    const std::size_t length = detail::Utf8CutLength(s, n, kUtf8ToWideMaxInput);
    if (length == 0) {
        out.clear();
        return out;
    }
    // Sized by the lead bytes, decoded and validated in one pass. Valid text
    // has exactly one unit per lead byte, so running out of room with input
    // left means the text is malformed.
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(s);
    const std::size_t count = CountLeadBytes(p, length);
    if (count == 0) {
        ZU_CORE_THROW(InvalidSequence);  // continuation bytes only
    }
    out.resize(count);
    wchar_t* const o = out.data();
    // Without continuation bytes the text is ASCII or else malformed; the
    // decoder takes over wherever it is not ASCII.
    const std::size_t ascii = count == length ? detail::CopyAsciiString(p, length, o) : 0;
    if (ascii == length) {
        return out;
    }
    const Cursor stop = DecodeFillingRun(p + ascii, p + length, o + ascii, o + count);
    if (stop.in != p + length) {
        ZU_CORE_THROW(InvalidSequence);
    }
    return out;
}

}  // namespace core
}  // namespace zu
