#include "zuerr/VarLine.h"

#include <algorithm>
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

// The bytes an escape adds to the text.
constexpr std::size_t ExtraSize(unsigned char c)
{
    return kEscapeLetters[c] == 'u' ? 5 : 1;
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
[[gnu::always_inline]] inline void StoreBlock(char* p, __m128i block)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
}

// Visits blocks that cover [p, p + n), n >= kBlock, reading nothing outside,
// the last one ending at p + n and overlapping the one before where n asks
// for it. Up to two or four blocks are visited at fixed steps clamped to the
// last, so the usual short texts take no loop.
template <typename Visit>
[[gnu::always_inline]] inline void ForEachBlock(const char* p, std::size_t n, Visit visit)
{
    const char* const last = p + n - kBlock;
    if (n <= static_cast<std::size_t>(2 * kBlock)) {
        visit(p);
        visit(last);
        return;
    }
    if (n <= static_cast<std::size_t>(4 * kBlock)) {
        visit(p);
        visit(std::min(p + kBlock, last));
        visit(std::min(p + 2 * kBlock, last));
        visit(last);
        return;
    }
    for (; p < last; p += kBlock) {
        visit(p);
    }
    visit(last);
}
#endif

// Calls visit(base, bits) for the bytes to escape in [p, p + n), bit i of
// bits standing for base[i]: in text order, each byte once, reading nothing
// outside the range. Whole blocks first; the last few bytes in a block that
// ends at the end, with the bytes already seen masked off.
template <typename Visit>
inline void ForEachEscapeBits(const char* p, std::size_t n, Visit visit)
{
    const char* const end = p + n;
#ifdef __SSE2__
    if (n >= static_cast<std::size_t>(kBlock)) {
        for (; end - p >= kBlock; p += kBlock) {
            if (const unsigned bits = StopBits<EscapeStops>(LoadBlock(p))) {
                visit(p, bits);
            }
        }
        if (p != end) {
            const char* const last = end - kBlock;
            const unsigned seen = static_cast<unsigned>(p - last);
            if (const unsigned bits = StopBits<EscapeStops>(LoadBlock(last)) >> seen << seen) {
                visit(last, bits);
            }
        }
        return;
    }
    if (n >= 8) {
        // Bits 0-7: the first 8 bytes; bits 8-15: the last 8, of which
        // those already among the first are masked off.
        const unsigned bits = StopBits<EscapeStops>(LoadTwoWords(p, end));
        const unsigned seen = static_cast<unsigned>(16 - n);
        if (const unsigned first = bits & 0xFF) {
            visit(p, first);
        }
        if (const unsigned rest = bits >> 8 >> seen << seen) {
            visit(end - 8, rest);
        }
        return;
    }
#endif
    for (; p != end; ++p) {
        if (EscapeStops::Is(static_cast<unsigned char>(*p))) {
            visit(p, 1u);
        }
    }
}

// Calls visit on each byte to escape in [p, p + n), in order.
template <typename Visit>
inline void ForEachEscape(const char* p, std::size_t n, Visit visit)
{
    ForEachEscapeBits(p, n, [&](const char* base, unsigned bits) {
        for (; bits != 0; bits &= bits - 1) {
            visit(base + __builtin_ctz(bits));
        }
    });
}

// A text's length and its size once escaped.
struct TextSize {
    std::size_t length;
    std::size_t escaped;
};

#ifdef __SSE2__
// The scans that read the aligned blocks around a text are kept apart from
// the sanitizers in their builds; elsewhere they are inlined.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUERR_READS_AROUND __attribute__((noinline, no_sanitize("address", "thread")))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZUERR_READS_AROUND __attribute__((noinline, no_sanitize("address", "thread")))
#endif
#endif
#ifndef ZUERR_READS_AROUND
#define ZUERR_READS_AROUND __attribute__((always_inline))
#endif

// What the escapes marked by bits (bit i for base[i]) add to the text.
[[gnu::noinline]] std::size_t ExtraOfBits(const char* base, unsigned bits)
{
    std::size_t extra = 0;
    for (; bits != 0; bits &= bits - 1) {
        extra += ExtraSize(static_cast<unsigned char>(base[__builtin_ctz(bits)]));
    }
    return extra;
}

// One pass over the aligned blocks that hold the text finds its NUL and its
// escapes together. An aligned block never crosses a page, so the bytes it
// holds around the text can be read without fault; they may belong to other
// objects, though, so the sanitizers are kept out of this function, and no
// result depends on them: the bytes past the NUL are masked off by the NUL's
// position before any branch.
ZUERR_READS_AROUND inline TextSize MeasureText(const char* text)
{
    const auto skip = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text) % kBlock);
    const char* block = text - skip;
    unsigned keep = ~0u << skip;
    std::size_t extra = 0;
    for (;; block += kBlock, keep = ~0u) {
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const unsigned nulBits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128())));
        const auto nul = static_cast<unsigned>(__builtin_ctz((nulBits & keep) | 1u << kBlock));
        const unsigned escapes = StopBits<EscapeStops>(b) & keep & ((1u << nul) - 1u);
        if (escapes != 0) {
            extra += ExtraOfBits(block, escapes);
        }
        if (nul != kBlock) {
            const auto length = static_cast<std::size_t>(block + nul - text);
            return TextSize{length, length + extra};
        }
    }
}
#else
TextSize MeasureText(const char* text)
{
    std::size_t extra = 0;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        if (EscapeStops::Is(static_cast<unsigned char>(*p))) {
            extra += ExtraSize(static_cast<unsigned char>(*p));
        }
    }
    const auto length = static_cast<std::size_t>(p - text);
    return TextSize{length, length + extra};
}
#endif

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
[[gnu::always_inline]] inline void CopyBytes(char* d, const char* s, std::size_t n)
{
#ifdef __SSE2__
    if (n >= static_cast<std::size_t>(kBlock)) {
        ForEachBlock(s, n, [&](const char* b) { StoreBlock(d + (b - s), LoadBlock(b)); });
        return;
    }
#else
    if (n >= 16) {
        CopyChunks<16>(d, s, n);
        return;
    }
#endif
    if (n >= 8) {
        CopyChunks<8>(d, s, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = s[i];
    }
}

char* WriteEscape(char* d, unsigned char c)
{
    static const char kHex[] = "0123456789abcdef";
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
    return d;
}

// Copies [run, stop) to d and returns the position after it. Where 16 bytes
// of the text are left from run, whole blocks are stored: the escaped rest
// is at least as long, so they land inside its room and the bytes past stop
// are written again later.
inline char* CopyRun(char* d, const char* run, const char* stop, const char* end)
{
#ifdef __SSE2__
    while (end - run >= kBlock) {
        StoreBlock(d, LoadBlock(run));
        if (stop - run <= kBlock) {
            return d + (stop - run);
        }
        run += kBlock;
        d += kBlock;
    }
#else
    static_cast<void>(end);
#endif
    CopyBytes(d, run, static_cast<std::size_t>(stop - run));
    return d + (stop - run);
}

// Copies [p, p + n) to d, escaped: the plain runs between escapes in one piece.
[[gnu::noinline]] char* CopyEscaped(char* d, const char* p, std::size_t n)
{
    const char* const end = p + n;
    const char* run = p;
    ForEachEscape(p, n, [&](const char* stop) {
        d = WriteEscape(CopyRun(d, run, stop, end), static_cast<unsigned char>(*stop));
        run = stop + 1;
    });
    return CopyRun(d, run, end, end);
}

// A text with its escaped size; plain texts, the usual ones, are copied whole.
class EscapedText {
public:
    [[gnu::always_inline]] explicit EscapedText(const char* text)
        : begin_(text),
          size_(MeasureText(text))
    {
    }

    std::size_t size() const { return size_.escaped; }

    [[gnu::always_inline]] char* CopyTo(char* d) const
    {
        if (size_.escaped != size_.length) {
            return CopyEscaped(d, begin_, size_.length);
        }
        CopyBytes(d, begin_, size_.length);
        return d + size_.length;
    }

private:
    const char* begin_;
    TextSize size_;
};

// "name": (no key when name is null), then the value, quoted and escaped for
// strings, as it is for the digits of an integer.
class Member {
public:
    [[gnu::always_inline]] Member(const char* name, const char* value, bool quoted)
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
    [[gnu::always_inline]] char* Write(char* d) const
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

[[gnu::always_inline]] inline bool NeedsComma(const char* cursor)
{
    const char open = *cursor == '}' ? '{' : *cursor == ']' ? '[' : '\0';
    const char* p = cursor - 1;
    while (IsJsonSpace(*p)) {
        --p;
    }
    return *p != open;
}

// Whether the n bytes at p are all zero, reading only those and, one by one,
// none past the first that is not.
bool ZeroBytes(const char* p, std::size_t count)
{
    for (; count > 0; ++p, --count) {
        if (*p != '\0') {
            return false;
        }
    }
    return true;
}

// Whether the n bytes at p are all zero, reading all of them at once: the
// caller knows they lie inside the buffer.
[[gnu::always_inline]] inline bool AllZero(const char* p, std::size_t n)
{
#ifdef __SSE2__
    if (n >= static_cast<std::size_t>(kBlock)) {
        __m128i bits = _mm_setzero_si128();
        ForEachBlock(p, n, [&](const char* b) { bits = _mm_or_si128(bits, LoadBlock(b)); });
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    if (n < 8) {
        return ZeroBytes(p, n);
    }
    uint64_t bits = LoadWord(p + n - 8);
    for (; n >= 8; p += 8, n -= 8) {
        bits |= LoadWord(p);
    }
    return bits == 0;
}

// The tail after a cursor is mostly a closing bracket or two: looked at and
// moved by hand, sparing the calls; longer tails go to the library.
constexpr std::size_t kShortTail = 16;

// The first NUL in [p, p + limit), or null.
[[gnu::always_inline]] inline char* FindShortNul(char* p, std::size_t limit)
{
    for (char* const end = p + limit; p != end; ++p) {
        if (*p == '\0') {
            return p;
        }
    }
    return nullptr;
}

// The free room of a bare cursor: found by the sentinel. The n bytes after
// the text's NUL are free when they are zero, which the sentinel and any
// other byte are not; only those bytes are read, the buffer may end right
// after them.
struct RoomBySentinel {
    static char* FindNul(char* cursor)
    {
        if (char* nul = FindShortNul(cursor, kShortTail)) {
            return nul;
        }
        return cursor + kShortTail + std::strlen(cursor + kShortTail);
    }

    static bool Holds(const char* nul, std::size_t n)
    {
        const char* const first = nul + 1;
        // A few bytes one by one; more are read at once after memchr, which
        // stops at the sentinel, has shown that they all lie inside the
        // buffer. No object is larger than PTRDIFF_MAX, so a larger n is
        // refused.
        if (n < 16) {
            return ZeroBytes(first, n);
        }
        return n <= PTRDIFF_MAX && std::memchr(first, 'J', n) == nullptr && AllZero(first, n);
    }
};

// The free room of a buffer whose sentinel is known to sit at `sentinel`:
// nothing from the sentinel on is read, so the room is bounded by arithmetic
// and its bytes checked all at once. The answers are those of
// RoomBySentinel, whose count would stop at the sentinel.
struct RoomBeforeSentinel {
    [[gnu::always_inline]] char* FindNul(char* cursor) const
    {
        const std::size_t limit = static_cast<std::size_t>(sentinel - cursor);
        if (limit <= kShortTail) {
            return FindShortNul(cursor, limit);
        }
        if (char* nul = FindShortNul(cursor, kShortTail)) {
            return nul;
        }
        return static_cast<char*>(std::memchr(cursor + kShortTail, '\0', limit - kShortTail));
    }

    [[gnu::always_inline]] bool Holds(const char* nul, std::size_t n) const
    {
        return n < static_cast<std::size_t>(sentinel - nul) && AllZero(nul + 1, n);
    }

    const char* sentinel;
};

// Moves the count bytes at s to d, sizeof(Word) <= count <= 2 * sizeof(Word),
// as two words that overlap where count asks for it, both read before either
// is written.
template <typename Word>
[[gnu::always_inline]] inline void MoveWordPair(char* d, const char* s, std::size_t count)
{
    Word first;
    Word last;
    std::memcpy(&first, s, sizeof first);
    std::memcpy(&last, s + count - sizeof last, sizeof last);
    std::memcpy(d, &first, sizeof first);
    std::memcpy(d + count - sizeof last, &last, sizeof last);
}

// Moves the count bytes at s to d, 1 <= count <= 16.
[[gnu::always_inline]] inline void MoveShort(char* d, const char* s, std::size_t count)
{
    if (count >= 8) {
        MoveWordPair<uint64_t>(d, s, count);
    } else if (count >= 4) {
        MoveWordPair<uint32_t>(d, s, count);
    } else if (count >= 2) {
        MoveWordPair<uint16_t>(d, s, count);
    } else {
        *d = *s;
    }
}

// Moves [cursor, nul] forward by n: the tail and its NUL.
[[gnu::always_inline]] inline void MoveTail(char* cursor, char* nul, std::size_t n)
{
    const auto count = static_cast<std::size_t>(nul - cursor) + 1;
    if (count > kShortTail) {
        std::memmove(cursor + n, cursor, count);
        return;
    }
    MoveShort(cursor + n, cursor, count);
}

// Opens a slot of n bytes after the text's NUL, a comma included when
// Comma. The comma is a template argument so that where the slot goes is not
// computed from a byte just loaded: the branch on it is predicted, and the
// stores of one member and the loads of the next need not wait on each other.
template <bool Comma, typename Room>
[[gnu::always_inline]] inline char* OpenSlotWith(char* cursor, std::size_t n, const Room& room)
{
    if (Comma) {
        if (n == SIZE_MAX) {
            return nullptr;
        }
        ++n;
    }
    char* const nul = room.FindNul(cursor);
    if (nul == nullptr || !room.Holds(nul, n)) {
        return nullptr;
    }
    MoveTail(cursor, nul, n);
    if (!Comma) {
        return cursor;
    }
    *cursor = ',';
    return cursor + 1;
}

// See zusdbg_OpenMemberSlot.
template <typename Room>
[[gnu::always_inline]] inline char* OpenSlot(char* cursor, std::size_t n, const Room& room)
{
    return NeedsComma(cursor) ? OpenSlotWith<true>(cursor, n, room)
                              : OpenSlotWith<false>(cursor, n, room);
}

template <typename Room>
[[gnu::always_inline]] inline char* WriteMember(char* cursor, const Member& member,
                                                const Room& room)
{
    char* const slot = OpenSlot(cursor, member.size(), room);
    return slot != nullptr ? member.Write(slot) : nullptr;
}
}  // namespace

char* zusdbg_OpenMemberSlot(char* cursor, std::size_t n)
{
    return OpenSlot(cursor, n, RoomBySentinel());
}

char* zusdbg_WriteStringMember(char* cursor, const char* name, const char* value)
{
    return WriteMember(cursor, Member(name, value, true), RoomBySentinel());
}

char* zusdbg_WriteStringMemberBefore(char* cursor, const char* sentinel, const char* name,
                                     const char* value)
{
    return WriteMember(cursor, Member(name, value, true), RoomBeforeSentinel{sentinel});
}

char* zusdbg_WriteIntMember(char* cursor, const char* name, int32_t value)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%i", value);
    return WriteMember(cursor, Member(name, digits, false), RoomBySentinel());
}

char* zusdbg_WriteStringMember(zusdbg_VarLineToBuffer* line, const char* name, const char* value)
{
    return zusdbg_WriteGrowing(
        line, [=](char* cursor) { return zusdbg_WriteStringMember(cursor, name, value); });
}

char* zusdbg_WriteIntMember(zusdbg_VarLineToBuffer* line, const char* name, int32_t value)
{
    return zusdbg_WriteGrowing(
        line, [=](char* cursor) { return zusdbg_WriteIntMember(cursor, name, value); });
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
    return MeasureText(text).escaped;
}

char* zusdbg_Escape(char* destination, const char* text)
{
    return CopyEscaped(destination, text, std::strlen(text));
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
