#include "zuerr/VarLine.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zuerr/JsonEndScanner.h"

// Text lengths are bounded by the address space (far below 2^61), so six
// times a length plus a few bytes of syntax cannot wrap a 64-bit size_t.
static_assert(sizeof(std::size_t) >= 8, "length arithmetic assumes a 64-bit size_t");

namespace {

// The letter after the backslash for each byte that is escaped ('u' for the
// \u00XX form), 0 for the bytes written as they are. NUL never reaches the
// table: it ends the text.
constexpr std::array<char, 256> MakeEscapeLetters()
{
    std::array<char, 256> letters{};
    for (int c = 0; c < 0x20; ++c) {
        letters[c] = 'u';
    }
    letters[0x7F] = 'u';
    letters[0x08] = 'b';
    letters[0x09] = 't';
    letters[0x0A] = 'n';
    letters[0x0C] = 'f';
    letters[0x0D] = 'r';
    letters['"'] = '"';
    letters['\\'] = '\\';
    return letters;
}
constexpr std::array<char, 256> kEscapeLetters = MakeEscapeLetters();

char EscapeLetter(char c)
{
    return kEscapeLetters[static_cast<unsigned char>(c)];
}

bool NeedsComma(const char* cursor)
{
    const char open = *cursor == '}' ? '{' : *cursor == ']' ? '[' : '\0';
    const char* p = cursor - 1;
    while (zuerr::IsJsonSpace(*p)) {
        --p;
    }
    return *p != open;
}

// Whether the n bytes after the NUL at nul are zero. The sentinel, or any
// other byte, ends the count, and nothing after the n-th byte is read: the
// buffer may end right there.
bool HasRoom(const char* nul, std::size_t n)
{
    for (std::size_t i = 1; i <= n; ++i) {
        if (nul[i] != '\0') {
            return false;
        }
    }
    return true;
}

std::size_t KeyLength(const char* name)
{
    return name != nullptr ? zusdbg_EscapedLength(name) + 3 : 0;
}

char* WriteKey(char* p, const char* name)
{
    if (name == nullptr) {
        return p;
    }
    *p++ = '"';
    p = zusdbg_Escape(p, name);
    *p++ = '"';
    *p++ = ':';
    return p;
}

template <typename Write>
char* WriteGrowing(zusdbg_VarLineToBuffer* line, Write write)
{
    if (line->cursor == nullptr) {
        return nullptr;
    }
    for (;;) {
        if (char* next = write(line->cursor)) {
            line->cursor = next;
            return next;
        }
        if (line->handler.grow == nullptr) {
            return nullptr;
        }
        char* moved = line->handler.grow(line->cursor, line->handler.context);
        if (moved == nullptr) {
            return nullptr;
        }
        line->cursor = moved;
    }
}

}  // namespace

char* zusdbg_OpenMemberSlot(char* cursor, std::size_t n)
{
    const bool comma = NeedsComma(cursor);
    if (comma) {
        if (n == SIZE_MAX) {
            return nullptr;
        }
        ++n;
    }
    char* const nul = cursor + std::strlen(cursor);
    if (!HasRoom(nul, n)) {
        return nullptr;
    }
    // The tail with its NUL, in one move.
    std::memmove(cursor + n, cursor, static_cast<std::size_t>(nul - cursor) + 1);
    if (!comma) {
        return cursor;
    }
    *cursor = ',';
    return cursor + 1;
}

char* zusdbg_WriteStringMember(char* cursor, const char* name, const char* value)
{
    const std::size_t n = KeyLength(name) + zusdbg_EscapedLength(value) + 2;
    char* p = zusdbg_OpenMemberSlot(cursor, n);
    if (p == nullptr) {
        return nullptr;
    }
    p = WriteKey(p, name);
    *p++ = '"';
    p = zusdbg_Escape(p, value);
    *p++ = '"';
    return p;
}

char* zusdbg_WriteIntMember(char* cursor, const char* name, int32_t value)
{
    char digits[64];
    const auto length = static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%i", value));
    char* p = zusdbg_OpenMemberSlot(cursor, KeyLength(name) + length);
    if (p == nullptr) {
        return nullptr;
    }
    p = WriteKey(p, name);
    std::memcpy(p, digits, length);
    return p + length;
}

char* zusdbg_WriteStringMember(zusdbg_VarLineToBuffer* line, const char* name, const char* value)
{
    return WriteGrowing(
        line, [=](char* cursor) { return zusdbg_WriteStringMember(cursor, name, value); });
}

char* zusdbg_WriteIntMember(zusdbg_VarLineToBuffer* line, const char* name, int32_t value)
{
    return WriteGrowing(line,
                        [=](char* cursor) { return zusdbg_WriteIntMember(cursor, name, value); });
}

char* zusdbg_WriteLocation(zusdbg_VarLineToBuffer* line, const char* file, int32_t lineNo,
                           const char* component)
{
    if (zusdbg_WriteStringMember(line, "file", file) == nullptr) {
        return nullptr;
    }
    if (zusdbg_WriteIntMember(line, "line", lineNo) == nullptr) {
        return nullptr;
    }
    if (component == nullptr) {
        return line->cursor;
    }
    return zusdbg_WriteStringMember(line, "component", component);
}

std::size_t zusdbg_EscapedLength(const char* text)
{
    std::size_t length = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const char letter = EscapeLetter(*p);
        length += letter == 0 ? 1 : letter == 'u' ? 6 : 2;
    }
    return length;
}

char* zusdbg_Escape(char* destination, const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    char* d = destination;
    for (const char* p = text; *p != '\0'; ++p) {
        const char letter = EscapeLetter(*p);
        if (letter == 0) {
            *d++ = *p;
            continue;
        }
        *d++ = '\\';
        *d++ = letter;
        if (letter == 'u') {
            // "\u%04x" without the NUL that snprintf would put past the slot.
            const auto c = static_cast<unsigned char>(*p);
            *d++ = '0';
            *d++ = '0';
            *d++ = kHex[c >> 4];
            *d++ = kHex[c & 0x0F];
        }
    }
    return d;
}

char* zusdbg_InitBuffer(char* buffer, std::size_t size, const char* text)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || size < 2 || length > size - 2) {
        return nullptr;
    }
    // memmove: the text may already live in this buffer.
    std::memmove(buffer, text, length + 1);
    std::memset(buffer + length + 1, 0, size - length - 2);
    buffer[size - 1] = 'J';
    return buffer + length - 1;
}

const char* zusdbg_FindJsonEnd(const char* text)
{
    return zuerr::FindJsonEnd(text);
}

char* zusdbg_FindJsonEnd(char* text)
{
    return const_cast<char*>(zuerr::FindJsonEnd(text));
}
