#include "zuerr/VarLine.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zuerr/JsonEndScanner.h"
#include "zuerr/StringStops.h"

// Text lengths are bounded by the address space (far below 2^61), so six
// times a length plus a few bytes of syntax cannot wrap a 64-bit size_t.
static_assert(sizeof(std::size_t) >= 8, "length arithmetic assumes a 64-bit size_t");

namespace {

using zuerr::FindStop;
using zuerr::FindStopByByte;
using zuerr::IsJsonSpace;
using zuerr::LoadWord;
using zuerr::StringStops;
#ifdef __SSE2__
using zuerr::kBlock;
using zuerr::LoadBlock;
using zuerr::LoadTwoWords;
using zuerr::StopBits;
#endif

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

constexpr std::size_t EscapeSize(char letter)
{
    return letter == 'u' ? 6 : 2;
}

// The bytes the writer escapes: the same and 0x7F.
struct EscapeStops {
    static bool Is(unsigned char c) { return kEscapeLetters[c] != 0; }
#ifdef __SSE2__
    static __m128i In(__m128i b)
    {
        return _mm_or_si128(StringStops::In(b), _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F)));
    }
#endif
};

#ifdef __SSE2__
// Whether [begin, end) holds a byte to escape. One pass over the whole text,
// its blocks overlapping where the length asks for it (a byte looked at twice
// changes nothing), with no branch on what is found: most texts hold none.
bool NeedsEscape(const char* begin, const char* end)
{
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (size < 8) {
        return FindStopByByte<EscapeStops>(begin, end) != end;
    }
    if (size < 16) {
        return StopBits<EscapeStops>(LoadTwoWords(begin, end)) != 0;
    }
    __m128i stops = EscapeStops::In(LoadBlock(end - kBlock));
    for (const char* p = begin; end - p > kBlock; p += kBlock) {
        stops = _mm_or_si128(stops, EscapeStops::In(LoadBlock(p)));
    }
    return _mm_movemask_epi8(stops) != 0;
}
#else
bool NeedsEscape(const char* begin, const char* end)
{
    return FindStopByByte<EscapeStops>(begin, end) != end;
}
#endif

struct Text {
    explicit Text(const char* text)
        : begin(text),
          end(text + std::strlen(text))
    {
    }
    std::size_t size() const { return static_cast<std::size_t>(end - begin); }

    const char* begin;
    const char* end;
};

std::size_t EscapedSize(const Text& text)
{
    std::size_t size = text.size();
    for (const char* p = text.begin;; ++p) {
        p = FindStop<EscapeStops>(p, text.end);
        if (p == text.end) {
            return size;
        }
        size += EscapeSize(kEscapeLetters[static_cast<unsigned char>(*p)]) - 1;
    }
}

// Copies text to d, escaped: the plain runs between escapes in one piece.
char* CopyEscaped(char* d, const Text& text)
{
    static const char kHex[] = "0123456789abcdef";
    for (const char* p = text.begin;;) {
        const char* const stop = FindStop<EscapeStops>(p, text.end);
        std::memcpy(d, p, static_cast<std::size_t>(stop - p));
        d += stop - p;
        if (stop == text.end) {
            return d;
        }
        const unsigned char c = static_cast<unsigned char>(*stop);
        const char letter = kEscapeLetters[c];
        *d++ = '\\';
        *d++ = letter;
        if (letter == 'u') {
            // "\u%04x" without the NUL that snprintf would put past the slot.
            *d++ = '0';
            *d++ = '0';
            *d++ = kHex[c >> 4];
            *d++ = kHex[c & 0x0F];
        }
        p = stop + 1;
    }
}

// Copies n bytes in chunks of Size, the last one ending at the last byte;
// n >= Size.
template <std::size_t Size>
void CopyChunks(char* d, const char* s, std::size_t n)
{
    struct Chunk {
        unsigned char bytes[Size];
    } chunk;
    for (std::size_t i = 0; i + Size < n; i += Size) {
        std::memcpy(&chunk, s + i, Size);
        std::memcpy(d + i, &chunk, Size);
    }
    std::memcpy(&chunk, s + n - Size, Size);
    std::memcpy(d + n - Size, &chunk, Size);
}

// memcpy for the few dozen bytes of a name or value, without the call.
void CopyBytes(char* d, const char* s, std::size_t n)
{
    if (n >= 16) {
        CopyChunks<16>(d, s, n);
    } else if (n >= 8) {
        CopyChunks<8>(d, s, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = s[i];
        }
    }
}

// A text with its escaped size; plain texts, the usual ones, are copied whole.
class EscapedText {
public:
    explicit EscapedText(const char* text)
        : text_(text),
          size_(NeedsEscape(text_.begin, text_.end) ? EscapedSize(text_) : text_.size())
    {
    }

    std::size_t size() const { return size_; }

    char* CopyTo(char* d) const
    {
        if (size_ != text_.size()) {
            return CopyEscaped(d, text_);
        }
        CopyBytes(d, text_.begin, size_);
        return d + size_;
    }

private:
    Text text_;
    std::size_t size_;
};

// "name": (no key when name is null), then the value, quoted and escaped for
// strings, as it is for the digits of an integer.
class Member {
public:
    Member(const char* name, const char* value, bool quoted)
        : keyed_(name != nullptr),
          name_(keyed_ ? name : ""),
          value_(value),
          quoted_(quoted)
    {
    }

    std::size_t size() const
    {
        return (keyed_ ? name_.size() + 3 : 0) + value_.size() + (quoted_ ? 2 : 0);
    }

    // Returns the position after the member.
    char* Write(char* d) const
    {
        if (keyed_) {
            *d++ = '"';
            d = name_.CopyTo(d);
            *d++ = '"';
            *d++ = ':';
        }
        if (quoted_) {
            *d++ = '"';
        }
        d = value_.CopyTo(d);
        if (quoted_) {
            *d++ = '"';
        }
        return d;
    }

private:
    bool keyed_;
    EscapedText name_;
    EscapedText value_;
    bool quoted_;
};

bool NeedsComma(const char* cursor)
{
    const char open = *cursor == '}' ? '{' : *cursor == ']' ? '[' : '\0';
    const char* p = cursor - 1;
    while (IsJsonSpace(*p)) {
        --p;
    }
    return *p != open;
}

bool ZeroBytes(const char* p, std::size_t count)
{
    for (; count > 0; ++p, --count) {
        if (*p != '\0') {
            return false;
        }
    }
    return true;
}

// count >= 8: whole words, the last one ending at the last byte.
bool ZeroWords(const char* p, std::size_t count)
{
    uint64_t bits = LoadWord(p + count - 8);
    for (; count >= 8; p += 8, count -= 8) {
        bits |= LoadWord(p);
    }
    return bits == 0;
}

// Whether the n bytes after the text's NUL are free: zero, which the sentinel
// and any other byte are not. Only those n bytes are read, the buffer may end
// right after them.
bool HoldsFreeRoom(const char* nul, std::size_t n)
{
    const char* const first = nul + 1;
    // A few bytes one by one; more are read a word at a time once memchr,
    // which stops at the sentinel, has shown that they all lie inside the
    // buffer. No object is larger than PTRDIFF_MAX, so a larger n is refused.
    if (n < 16) {
        return ZeroBytes(first, n);
    }
    return n <= PTRDIFF_MAX && std::memchr(first, 'J', n) == nullptr && ZeroWords(first, n);
}

// The tail after a cursor is mostly a closing bracket or two: looked at and
// moved by hand, sparing the calls; longer tails go to the library.
constexpr std::size_t kShortTail = 16;

char* FindNul(char* cursor)
{
    for (char* p = cursor; p != cursor + kShortTail; ++p) {
        if (*p == '\0') {
            return p;
        }
    }
    return cursor + kShortTail + std::strlen(cursor + kShortTail);
}

// Moves [cursor, nul) forward by n and puts the NUL after it.
void MoveTail(char* cursor, char* nul, std::size_t n)
{
    nul[n] = '\0';
    if (static_cast<std::size_t>(nul - cursor) > kShortTail) {
        std::memmove(cursor + n, cursor, static_cast<std::size_t>(nul - cursor));
        return;
    }
    for (char* p = nul; p != cursor;) {
        --p;
        p[n] = *p;
    }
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

// See zusdbg_OpenMemberSlot.
char* OpenSlot(char* cursor, std::size_t n)
{
    const bool comma = NeedsComma(cursor);
    if (comma) {
        if (n == SIZE_MAX) {
            return nullptr;
        }
        ++n;
    }
    char* const nul = FindNul(cursor);
    if (!HoldsFreeRoom(nul, n)) {
        return nullptr;
    }
    MoveTail(cursor, nul, n);
    if (!comma) {
        return cursor;
    }
    *cursor = ',';
    return cursor + 1;
}

char* WriteMember(char* cursor, const Member& member)
{
    char* const slot = OpenSlot(cursor, member.size());
    return slot != nullptr ? member.Write(slot) : nullptr;
}
}  // namespace

char* zusdbg_OpenMemberSlot(char* cursor, std::size_t n)
{
    return OpenSlot(cursor, n);
}

char* zusdbg_WriteStringMember(char* cursor, const char* name, const char* value)
{
    return WriteMember(cursor, Member(name, value, true));
}

char* zusdbg_WriteIntMember(char* cursor, const char* name, int32_t value)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%i", value);
    return WriteMember(cursor, Member(name, digits, false));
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
    return EscapedSize(Text(text));
}

char* zusdbg_Escape(char* destination, const char* text)
{
    return CopyEscaped(destination, Text(text));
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
