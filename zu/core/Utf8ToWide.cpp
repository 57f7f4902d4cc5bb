#include "zu/core/Utf8ToWide.h"

#include <algorithm>

#include "zu/core/AsciiRun.h"
#include "zu/core/Exception.h"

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

// One throw site for every malformed sequence keeps the decoding run small
// enough to inline the sequence decoder.
[[noreturn]] void ThrowInvalidSequence()
{
    ZU_CORE_THROW(InvalidSequence);
}

// DecodeUtf8Sequence for a p before last, inlined into the decoding run:
// the length, with the code point (at most 0x7FFFFFFF) in *value.
inline int DecodeSequence(const unsigned char* p, const unsigned char* last, uint32_t* value)
{
    const unsigned char c = *p;
    if (c <= 0x7Fu) {
        *value = c;
        return 1;
    }

    int length;
    uint32_t bits;
    unsigned char minFirst = 0x80u;  // lowest first continuation byte that is not overlong
    if (c < 0xC2u) {
        // A continuation byte in lead position, or the overlong leads 0xC0/0xC1.
        ThrowInvalidSequence();
    }
    if (c <= 0xDFu) {
        length = 2;
        bits = c & 0x1Fu;
    } else if (c <= 0xEFu) {
        length = 3;
        bits = c & 0x0Fu;
        if (c == 0xE0u) minFirst = 0xA0u;
    } else if (c <= 0xF7u) {
        length = 4;
        bits = c & 0x07u;
        if (c == 0xF0u) minFirst = 0x90u;
    } else if (c <= 0xFBu) {
        length = 5;
        bits = c & 0x03u;
        if (c == 0xF8u) minFirst = 0x88u;
    } else if (c <= 0xFDu) {
        length = 6;
        bits = c & 0x01u;
        if (c == 0xFCu) minFirst = 0x84u;
    } else {
        ThrowInvalidSequence();  // 0xFE, 0xFF
    }

    // Examined in order, stopping at the first byte that is missing or is not
    // a continuation byte: nothing at or beyond last is read.
    const std::size_t available = static_cast<std::size_t>(last - p);
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= available) {
            ThrowInvalidSequence();  // runs past the end
        }
        const unsigned char b = p[i];
        if (!IsContinuation(b) || (i == 1 && b < minFirst)) {
            ThrowInvalidSequence();
        }
        bits = (bits << 6) | (b & 0x3Fu);
    }
    *value = bits;
    return length;
}

// The two- and three-byte sequences of accented Latin, Greek, Cyrillic and
// CJK, decoded without the general loop when they are whole and valid: the
// length, with the code point in *value, or 0 for anything else (left to
// DecodeSequence, which raises what is wrong with it).
inline int DecodeCommonSequence(const unsigned char* p, const unsigned char* end, uint32_t* value)
{
    const unsigned char c = p[0];
    const auto available = end - p;
    if (c >= 0xC2u && c <= 0xDFu && available >= 2 && IsContinuation(p[1])) {
        *value = (static_cast<uint32_t>(c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if ((c & 0xF0u) == 0xE0u && available >= 3 && IsContinuation(p[1]) && IsContinuation(p[2]) &&
        (c != 0xE0u || p[1] >= 0xA0u)) {
        *value = (static_cast<uint32_t>(c & 0x0Fu) << 12) |
                 (static_cast<uint32_t>(p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    return 0;
}

// The sequence at p, before end, that is not ASCII: the length, with the
// code point in *value.
inline int DecodeOtherSequence(const unsigned char* p, const unsigned char* end, uint32_t* value)
{
    const int length = DecodeCommonSequence(p, end, value);
    return length != 0 ? length : DecodeSequence(p, end, value);
}

// Where a decoding run stopped.
struct Cursor {
    const unsigned char* in;
    wchar_t* out;
};

// Decodes [p, end) into [o, outEnd) sequence by sequence while input and
// room remain, writing only the units it decodes.
Cursor DecodeRun(const unsigned char* p, const unsigned char* end, wchar_t* o, wchar_t* outEnd)
{
    while (p != end && o != outEnd) {
        if (*p <= 0x7Fu) {
            const auto n = std::min(end - p, outEnd - o);
            const std::size_t copied = detail::CopyInnerAsciiRun(p, static_cast<std::size_t>(n), o);
            p += copied;
            o += copied;
            continue;
        }
        uint32_t cp;
        p += DecodeOtherSequence(p, end, &cp);
        *o++ = static_cast<wchar_t>(cp);
    }
    return Cursor{p, o};
}

// Decodes the whole of [p, end) into o, which has room for a unit per byte:
// the ASCII run at the start (by blocks when it is long), then sequence by
// sequence, ASCII ones included: in short texts the ASCII runs after the
// first are too short for blocks to pay. Returns the end of the units.
wchar_t* DecodeShortText(const unsigned char* p, const unsigned char* end, wchar_t* o)
{
    const std::size_t lead = detail::CopyAsciiRun(p, static_cast<std::size_t>(end - p), o);
    p += lead;
    o += lead;
    while (p != end) {
        uint32_t cp = *p;
        p += cp <= 0x7Fu ? 1 : DecodeOtherSequence(p, end, &cp);
        *o++ = static_cast<wchar_t>(cp);
    }
    return o;
}

}  // namespace

int DecodeUtf8Sequence(const unsigned char* p, const unsigned char* last, int32_t* out,
                       bool lengthOnly)
{
    *out = 0;
    if (p == nullptr || !(p < last)) {
        ZU_CORE_THROW(InvalidSequence);  // no lead byte before last
    }
    uint32_t value;
    const int length = DecodeSequence(p, last, &value);
    if (!lengthOnly) {
        *out = static_cast<int32_t>(value);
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
    const std::size_t length = s == nullptr ? 0 : detail::Utf8CutLength(s, n, kUtf8ToWideMaxInput);
    // Never more units than bytes: the buffer or out sized by that bound,
    // decoded and validated in one pass. With room for every unit, the run
    // stops only at the end of the input or by throwing.
    const auto* const p = reinterpret_cast<const unsigned char*>(s);
    if (length <= detail::kShortTextBytes) {
        wchar_t buffer[detail::kShortTextBytes];
        out.assign(buffer,
                   static_cast<std::size_t>(DecodeShortText(p, p + length, buffer) - buffer));
        return out;
    }
    out.resize(length);
    const Cursor stop = DecodeRun(p, p + length, out.data(), out.data() + length);
    out.resize(static_cast<std::size_t>(stop.out - out.data()));
    return out;
}

}  // namespace core
}  // namespace zu
