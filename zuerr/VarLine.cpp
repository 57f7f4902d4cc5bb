#include "zuerr/VarLine.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Text lengths are bounded by the address space (far below 2^61), so six
// times a length plus a few bytes of syntax cannot wrap a 64-bit size_t.
static_assert(sizeof(std::size_t) >= 8, "length arithmetic assumes a 64-bit size_t");

namespace {

bool IsJsonSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The letter of the two-byte escape of c, or 0 when c has none.
char ShortEscape(unsigned char c)
{
    switch (c) {
    case 0x08:
        return 'b';
    case 0x09:
        return 't';
    case 0x0A:
        return 'n';
    case 0x0C:
        return 'f';
    case 0x0D:
        return 'r';
    case 0x22:
        return '"';
    case 0x5C:
        return '\\';
    default:
        return 0;
    }
}

// Checked after ShortEscape; NUL never reaches here because it ends the text.
bool NeedsUnicodeEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool NeedsComma(const char* cursor)
{
    const char open = *cursor == '}' ? '{' : *cursor == ']' ? '[' : '\0';
    const char* p = cursor - 1;
    while (IsJsonSpace(*p)) {
        --p;
    }
    return *p != open;
}

// Zero bytes after the NUL at nul, counting no further than limit and
// stopping at the first non-zero byte (the sentinel).
std::size_t FreeRoom(const char* nul, std::size_t limit)
{
    std::size_t room = 0;
    while (room < limit && nul[room + 1] == '\0') {
        ++room;
    }
    return room;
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

// Finds the end of the top-level container without recursion: the expected
// closing bracket of every open container sits in a fixed array.
class JsonEndScanner {
public:
    explicit JsonEndScanner(const char* text)
        : p_(text)
    {
    }

    const char* Run()
    {
        if ((*p_ != '{' && *p_ != '[') || !Open()) {
            return nullptr;
        }
        State state = State::kFirst;
        while (state != State::kDone && state != State::kFail) {
            state = Step(state);
        }
        return state == State::kDone ? p_ : nullptr;
    }

private:
    enum class State {
        kFirst,    // just inside an opening bracket: closing bracket or element
        kElement,  // a member (object) or a value (array)
        kAfter,    // after an element: comma or closing bracket
        kClose,    // at the closing bracket of the innermost container
        kDone,     // at the closing bracket of the top-level container
        kFail,
    };

    State Step(State state)
    {
        switch (state) {
        case State::kFirst:
            return *p_ == Closer() ? State::kClose : State::kElement;
        case State::kElement:
            return Element();
        case State::kAfter:
            if (Accept(',')) {
                SkipSpace();
                return State::kElement;
            }
            return *p_ == Closer() ? State::kClose : State::kFail;
        case State::kClose:
            if (depth_ == 1) {
                return State::kDone;
            }
            --depth_;
            ++p_;
            SkipSpace();
            return State::kAfter;
        default:
            return State::kFail;
        }
    }

    State Element()
    {
        if (Closer() == '}') {
            if (!String()) {
                return State::kFail;
            }
            SkipSpace();
            if (!Accept(':')) {
                return State::kFail;
            }
            SkipSpace();
        }
        if (*p_ == '{' || *p_ == '[') {
            return Open() ? State::kFirst : State::kFail;
        }
        if (!Scalar()) {
            return State::kFail;
        }
        SkipSpace();
        return State::kAfter;
    }

    char Closer() const { return closers_[depth_ - 1]; }

    void SkipSpace()
    {
        while (IsJsonSpace(*p_)) {
            ++p_;
        }
    }

    void SkipDigits()
    {
        while (IsDigit(*p_)) {
            ++p_;
        }
    }

    bool Accept(char c)
    {
        if (*p_ != c) {
            return false;
        }
        ++p_;
        return true;
    }

    bool Open()
    {
        if (depth_ == closers_.size()) {
            return false;
        }
        closers_[depth_++] = *p_ == '{' ? '}' : ']';
        ++p_;
        SkipSpace();
        return true;
    }

    bool EscapeSequence()
    {
        switch (*p_) {
        case '"':
        case '/':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++p_;
            return true;
        case 'u':
            ++p_;
            for (int i = 0; i < 4; ++i) {
                if (!IsHexDigit(*p_)) {
                    return false;
                }
                ++p_;
            }
            return true;
        default:
            return false;
        }
    }

    bool String()
    {
        if (!Accept('"')) {
            return false;
        }
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c < 0x20) {
                return false;
            }
            ++p_;
            if (c == '"') {
                return true;
            }
            if (c == '\\' && !EscapeSequence()) {
                return false;
            }
        }
    }

    bool Number()
    {
        ++p_;  // the leading digit or minus sign
        SkipDigits();
        if (Accept('.')) {
            SkipDigits();
        }
        // p_[1] exists: p_[0] is not the NUL.
        if ((*p_ == 'e' || *p_ == 'E') && (p_[1] == '+' || p_[1] == '-' || IsDigit(p_[1]))) {
            p_ += 2;
            SkipDigits();
        }
        return true;
    }

    bool Word(const char* word)
    {
        for (; *word != '\0'; ++word) {
            if (!Accept(*word)) {
                return false;
            }
        }
        return true;
    }

    bool Scalar()
    {
        const char c = *p_;
        if (c == '"') {
            return String();
        }
        if (c == '-' || IsDigit(c)) {
            return Number();
        }
        if (c == 't') {
            return Word("true");
        }
        if (c == 'f') {
            return Word("false");
        }
        return c == 'n' && Word("null");
    }

    const char* p_;
    std::array<char, zusdbg_kMaxJsonNesting> closers_{};
    std::size_t depth_ = 0;
};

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
    if (FreeRoom(nul, n) < n) {
        return nullptr;
    }
    std::memmove(cursor + n, cursor, static_cast<std::size_t>(nul - cursor));
    nul[n] = '\0';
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
    const std::size_t length =
        static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%i", value));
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
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        length += ShortEscape(*p) != 0 ? 2 : NeedsUnicodeEscape(*p) ? 6 : 1;
    }
    return length;
}

char* zusdbg_Escape(char* destination, const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    char* d = destination;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (const char letter = ShortEscape(*p)) {
            *d++ = '\\';
            *d++ = letter;
        } else if (NeedsUnicodeEscape(*p)) {
            // "\u%04x" without the NUL that snprintf would put past the slot.
            std::memcpy(d, "\\u00", 4);  // NOLINT(bugprone-not-null-terminated-result): a prefix
            d[4] = kHex[*p >> 4];
            d[5] = kHex[*p & 0x0F];
            d += 6;
        } else {
            *d++ = static_cast<char>(*p);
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
    return JsonEndScanner(text).Run();
}

char* zusdbg_FindJsonEnd(char* text)
{
    return const_cast<char*>(JsonEndScanner(text).Run());
}
