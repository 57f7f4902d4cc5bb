#include "zu/core/WideToUtf8.h"

#include <cwchar>

#include "zu/core/Exception.h"

namespace zu {
namespace core {

namespace {

// Length markers of the lead byte, indexed by sequence length.
constexpr unsigned char kLeadMarker[7] = {0x00u, 0x00u, 0xC0u, 0xE0u, 0xF0u, 0xF8u, 0xFCu};

std::string& EncodeInto(const wchar_t* first, const wchar_t* last, std::string& out)
{
    if (first == last) {
        out.clear();
        return out;
    }
    // One counting pass, one resize, one converting pass.
    const std::size_t bytes = Utf8EncodedLength(first, last, SIZE_MAX);
    out.resize(bytes);
    WideToUtf8(first, last, out.data(), out.data() + bytes);
    return out;
}

}  // namespace

int EncodeUtf8CodePoint(char* out, char* outEnd, uint32_t cp, bool lengthOnly)
{
    int length;
    if (cp <= 0x7Fu) {
        length = 1;
    } else if (cp <= 0x7FFu) {
        length = 2;
    } else if (cp <= 0xFFFFu) {
        length = 3;
    } else if (cp <= 0x1FFFFFu) {
        length = 4;
    } else if (cp <= 0x3FFFFFFu) {
        length = 5;
    } else if (cp <= 0x7FFFFFFFu) {
        length = 6;
    } else {
        return -1;
    }
    if (lengthOnly) {
        return length;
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

std::size_t Utf8EncodedLength(const wchar_t* first, const wchar_t* last, std::size_t limit)
{
    if (first == nullptr || !(first < last)) {
        return 0;
    }
    std::size_t total = 0;
    for (const wchar_t* p = first; p != last; ++p) {
        int length = EncodeUtf8CodePoint(nullptr, nullptr, static_cast<uint32_t>(*p), true);
        if (length < 0) {
            length = 1;  // written as "?"
        }
        const std::size_t n = static_cast<std::size_t>(length);
        if (n > limit - total) {  // total <= limit throughout, so no overflow
            break;
        }
        total += n;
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
    const wchar_t* p = first;
    char* o = out;
    while (p != last && o != outEnd) {
        const int length = EncodeUtf8CodePoint(o, outEnd, static_cast<uint32_t>(*p), false);
        if (length == -2) {
            break;  // does not fit; the unit stays unconsumed
        }
        if (length == -1) {
            *o++ = '?';
        } else {
            o += length;
        }
        ++p;
    }
    if (p != last) {
        ZU_CORE_THROW(BufferOverflow);
    }
    return static_cast<std::size_t>(o - out);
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
