#include "zu/core/WideToUtf8.h"

#include <algorithm>
#include <cwchar>

#include "zu/core/AsciiRun.h"
#include "zu/core/Exception.h"

namespace zu {
namespace core {

namespace {

// Length markers of the lead byte, indexed by sequence length.
constexpr unsigned char kLeadMarker[7] = {0x00u, 0x00u, 0xC0u, 0xE0u, 0xF0u, 0xF8u, 0xFCu};

// NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
inline uint32_t CodePoint(wchar_t unit) noexcept
{
    return static_cast<uint32_t>(unit);
}

// Sequence length of cp (1 to 6): one byte and one more for each length
// boundary it passes; 0 when cp has no encoding.
inline int SequenceLength(uint32_t cp) noexcept
{
    if (cp > 0x7FFFFFFFu) {
        return 0;
    }
    return 1 + static_cast<int>(cp > 0x7Fu) + static_cast<int>(cp > 0x7FFu) +
           static_cast<int>(cp > 0xFFFFu) + static_cast<int>(cp > 0x1FFFFFu) +
           static_cast<int>(cp > 0x3FFFFFFu);
}

// EncodeUtf8CodePoint's writing form, inlined into the encoding run.
inline int WriteSequence(char* out, char* outEnd, uint32_t cp) noexcept
{
    const int length = SequenceLength(cp);
    if (length == 0) {
        return -1;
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

// Writes cp, above 0x7F, into [out, outEnd), which holds at least one byte:
// the two- and three-byte sequences of accented Latin, Greek, Cyrillic and
// CJK without WriteSequence's general loop, "?" for a unit without an
// encoding. Returns the length, or -2 when the sequence does not fit
// (nothing written).
inline int WriteOtherSequence(char* out, char* outEnd, uint32_t cp) noexcept
{
    const auto room = outEnd - out;
    if (cp <= 0x7FFu && room >= 2) {
        out[0] = static_cast<char>(0xC0u | (cp >> 6));
        out[1] = static_cast<char>(0x80u | (cp & 0x3Fu));
        return 2;
    }
    if (cp > 0x7FFu && cp <= 0xFFFFu && room >= 3) {
        out[0] = static_cast<char>(0xE0u | (cp >> 12));
        out[1] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        out[2] = static_cast<char>(0x80u | (cp & 0x3Fu));
        return 3;
    }
    const int length = WriteSequence(out, outEnd, cp);
    if (length == -1) {
        *out = '?';
        return 1;
    }
    return length;
}

// Where an encoding run stopped.
struct Cursor {
    const wchar_t* in;
    char* out;
};

// Encodes [p, last) into [o, outEnd) unit by unit while input remains and
// the next unit's bytes fit ("?" for a unit without an encoding), writing
// only the bytes of the units it consumes.
Cursor EncodeRun(const wchar_t* p, const wchar_t* last, char* o, char* outEnd)
{
    while (p != last && o != outEnd) {
        const uint32_t cp = CodePoint(*p);
        if (cp <= 0x7Fu) {
            const auto n = std::min(last - p, outEnd - o);
            const std::size_t copied = detail::CopyInnerAsciiRun(p, static_cast<std::size_t>(n), o);
            p += copied;
            o += copied;
            continue;
        }
        const int length = WriteOtherSequence(o, outEnd, cp);  // o is before outEnd
        if (length == -2) {
            break;  // does not fit; the unit stays unconsumed
        }
        o += length;
        ++p;
    }
    return Cursor{p, o};
}

// Most bytes one unit encodes to.
constexpr std::size_t kLongestSequence = 6;

// Encodes the whole of [p, last), at most kShortTextUnits units, into o,
// which has room for that many units of the longest sequence: the ASCII run
// at the start (by blocks when it is long), then unit by unit, ASCII ones
// included: in short texts the ASCII runs after the first are too short for
// blocks to pay. Returns the end of the bytes.
char* EncodeShortText(const wchar_t* p, const wchar_t* last, char* o)
{
    char* const outEnd = o + detail::kShortTextUnits * kLongestSequence;
    const std::size_t lead = detail::CopyAsciiRun(p, static_cast<std::size_t>(last - p), o);
    p += lead;
    o += lead;
    for (; p != last; ++p) {
        const uint32_t cp = CodePoint(*p);
        if (cp <= 0x7Fu) {
            *o++ = static_cast<char>(cp);
        } else {
            o += WriteOtherSequence(o, outEnd, cp);  // always fits
        }
    }
    return o;
}

// Exactly sized: a short text by one pass into a buffer on the stack and one
// copy, a longer one by one counting pass, one resize and one converting
// pass.
std::string& EncodeInto(const wchar_t* first, const wchar_t* last, std::string& out)
{
    if (static_cast<std::size_t>(last - first) <= detail::kShortTextUnits) {
        char buffer[detail::kShortTextUnits * kLongestSequence];
        out.assign(buffer, static_cast<std::size_t>(EncodeShortText(first, last, buffer) - buffer));
        return out;
    }
    out.resize(Utf8EncodedLength(first, last, SIZE_MAX));
    EncodeRun(first, last, out.data(), out.data() + out.size());
    return out;
}

}  // namespace

int EncodeUtf8CodePoint(char* out, char* outEnd, uint32_t cp, bool lengthOnly)
{
    if (!lengthOnly) {
        return WriteSequence(out, outEnd, cp);
    }
    const int length = SequenceLength(cp);
    return length == 0 ? -1 : length;
}

std::size_t Utf8EncodedLength(const wchar_t* first, const wchar_t* last, std::size_t limit)
{
    if (first == nullptr || !(first < last)) {
        return 0;
    }
    // total <= limit throughout, so limit - total never wraps.
    std::size_t total = 0;
    const wchar_t* p = first;
    while (p != last) {
        const uint32_t cp = CodePoint(*p);
        if (cp <= 0x7Fu) {
            // A byte a unit, as far as the limit allows.
            const auto room = std::min(static_cast<std::size_t>(last - p), limit - total);
            const std::size_t run = detail::InnerAsciiRunLength(p, room);
            if (run == 0) {
                break;
            }
            total += run;
            p += run;
            continue;
        }
        const int length = SequenceLength(cp);
        const std::size_t n = length == 0 ? 1 : static_cast<std::size_t>(length);  // "?"
        if (n > limit - total) {
            break;
        }
        total += n;
        ++p;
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
    const Cursor stop = EncodeRun(first, last, out, outEnd);
    if (stop.in != last) {
        ZU_CORE_THROW(BufferOverflow);
    }
    return static_cast<std::size_t>(stop.out - out);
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
