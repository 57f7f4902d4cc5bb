/*
 * Converts between UTF-8 and wide strings that hold one code point per unit, and makes text fit
 * for messages. Decoding is strict and refuses the whole input at the first malformed sequence,
 * while encoding replaces what it cannot represent. The printable form decodes first and falls
 * back to marking single bytes when that fails.
 */
#include "platform/sysapi/WideText.h"

#include <cstdint>
#include <cstdio>

namespace zusim {

namespace {

bool IsScalarValue(uint32_t cp) noexcept
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Length of the sequence led by lead, and the payload bits of the lead; 0 for
// a byte that cannot lead.
int SequenceLength(unsigned char lead, uint32_t& bits) noexcept
{
    if (lead < 0x80) {
        bits = lead;
        return 1;
    }
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only lead overlong forms of
    // ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        bits = lead & 0x1Fu;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        bits = lead & 0x0Fu;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        bits = lead & 0x07u;
        return 4;
    }
    return 0;
}

// Does not check cp, so callers pass scalar values only; 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Smallest code point that needs a sequence of the indexed length; anything lower is an overlong
// form.
constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};

bool IsControl(uint32_t cp) noexcept
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void AppendMarked(const char* format, unsigned value, std::string& out)
{
    char marked[16];
    std::snprintf(marked, sizeof marked, format, value);
    out += marked;
}

}  // namespace

// On false, out keeps what was decoded before the bad sequence.
bool Utf8ToWide(std::string_view in, std::wstring& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < in.size()) {
        uint32_t cp = 0;
        const int length = SequenceLength(static_cast<unsigned char>(in[i]), cp);
        // A sequence cut off by the end of the input is refused here, before its missing bytes are
        // read.
        if (length == 0 || in.size() - i < static_cast<std::size_t>(length)) return false;
        for (int k = 1; k < length; ++k) {
            const auto unit = static_cast<unsigned char>(in[i + k]);
            if ((unit & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes from 0x2 to 0x82 to
            // 0x20AC.
            cp = (cp << 6) | (unit & 0x3Fu);
        }
        if (cp < kMinimum[length] || !IsScalarValue(cp)) return false;
        out += static_cast<wchar_t>(cp);
        i += length;
    }
    return true;
}

std::string WideToUtf8(std::wstring_view in)
{
    std::string out;
    out.reserve(in.size());
    for (wchar_t unit : in) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
        const auto cp = static_cast<uint32_t>(unit);
        // The replacement loses the original unit; FirstNonScalar finds such units beforehand.
        AppendUtf8(IsScalarValue(cp) ? cp : 0xFFFD, out);
    }
    return out;
}

std::size_t FirstNonScalar(std::wstring_view in) noexcept
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
        if (!IsScalarValue(static_cast<uint32_t>(in[i]))) return i;
    }
    return std::wstring_view::npos;
}

std::string PrintableText(std::string_view in)
{
    std::string out;
    std::wstring wide;
    if (!Utf8ToWide(in, wide)) {
        // One malformed sequence puts the whole text on this path, so its valid non-ASCII
        // characters are marked byte by byte too.
        for (char byte : in) {
            const auto unit = static_cast<unsigned char>(byte);
            // Tested before IsControl, which would take the bytes 0x80 to 0x9F for control code
            // points.
            if (unit >= 0x80)
                AppendMarked("<0x%02X>", unit, out);
            else if (IsControl(unit))
                AppendMarked("<U+%04X>", unit, out);
            else
                out += byte;
        }
        return out;
    }
    for (wchar_t unit : wide) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
        const auto cp = static_cast<uint32_t>(unit);
        // A line feed comes out as <U+000A>, so the result stays on one line.
        if (IsControl(cp))
            AppendMarked("<U+%04X>", cp, out);
        else
            AppendUtf8(cp, out);
    }
    return out;
}

}  // namespace zusim
