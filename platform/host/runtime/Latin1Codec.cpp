/*
 * Converts between UTF-8 and Latin-1 and checks UTF-8 for well-formedness. Both functions that
 * read UTF-8 walk the text through one decoder, which returns a code point or the ill-formed
 * marker together with the bytes used. That length is at least 1, so their loops always advance
 * and end. The way back needs no decoder, because each Latin-1 byte is itself a code point.
 */
#include "platform/host/runtime/Latin1Codec.h"

#include <cstddef>

namespace wbhost {
namespace {

// Lies above U+10FFFF, so no decoded code point equals it, and above 0xFF, so Utf8ToLatin1 writes
// "?" for it without a separate test.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

struct Unit {
    char32_t codePoint;  // kIllFormed for a maximal subpart of an ill-formed sequence
    std::size_t length;
};

struct LeadRule {
    std::size_t trailing;     // continuation bytes that follow
    unsigned char secondLow;  // allowed range of the first of them
    unsigned char secondHigh;
};

// Ranges of the second byte exclude overlong forms, surrogates and code points
// past U+10FFFF, so that every accepted sequence is well-formed.
bool RuleFor(unsigned char lead, LeadRule& rule)
{
    // 0xED has to be tested before the range 0xE1 to 0xEF that contains it. Continuation bytes,
    // 0xC0, 0xC1 and 0xF5 upwards match no branch and cannot start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF)
        rule = {1, 0x80, 0xBF};
    else if (lead == 0xE0)
        rule = {2, 0xA0, 0xBF};
    else if (lead == 0xED)
        rule = {2, 0x80, 0x9F};
    else if (lead >= 0xE1 && lead <= 0xEF)
        rule = {2, 0x80, 0xBF};
    else if (lead == 0xF0)
        rule = {3, 0x90, 0xBF};
    else if (lead >= 0xF1 && lead <= 0xF3)
        rule = {3, 0x80, 0xBF};
    else if (lead == 0xF4)
        rule = {3, 0x80, 0x8F};
    else
        return false;
    return true;
}

Unit DecodeAt(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1};
    LeadRule rule{};
    if (!RuleFor(lead, rule)) return {kIllFormed, 1};
    // The shifted mask keeps the lead's payload bits: 0x1F with one trailing byte, 0x0F with two,
    // 0x07 with three.
    char32_t codePoint = lead & (0x3F >> rule.trailing);
    std::size_t length = 1;
    for (std::size_t i = 0; i < rule.trailing; ++i, ++length) {
        if (pos + length >= text.size()) return {kIllFormed, length};
        const auto byte = static_cast<unsigned char>(text[pos + length]);
        const unsigned char low = i == 0 ? rule.secondLow : 0x80;
        const unsigned char high = i == 0 ? rule.secondHigh : 0xBF;
        // The offending byte is left out of the length, so the caller decodes it afresh: E2 82 41
        // gives one unit of length 2, then "A".
        if (byte < low || byte > high) return {kIllFormed, length};
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return {codePoint, length};
}

}  // namespace

std::string Utf8ToLatin1(std::string_view utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Unit unit = DecodeAt(utf8, pos);
        latin1.push_back(unit.codePoint <= 0xFF ? static_cast<char>(unit.codePoint) : '?');
        pos += unit.length;
    }
    return latin1;
}

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
            continue;
        }
        // The top two bits go into the lead and the low six into the continuation byte: 0xE9
        // becomes C3 A9.
        utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return utf8;
}

bool IsWellFormedUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const Unit unit = DecodeAt(text, pos);
        if (unit.codePoint == kIllFormed) return false;
        pos += unit.length;
    }
    return true;
}

}  // namespace wbhost
