#include "zuerr/VarLine.h"

#include <algorithm>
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

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the block scans take the lowest set byte as the first one");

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

// Byte blocks in the compiler's portable vector extension: comparisons work
// on every byte at once and give 0xFF or 0 per byte; the target's vector
// unit does them where there is one.
typedef unsigned char Block8 __attribute__((vector_size(8)));
typedef unsigned char Block16 __attribute__((vector_size(16)));

// The bytes that end a plain run inside a JSON string: quote, backslash,
// control bytes.
struct StringStops {
    template <typename Block>
    static Block In(Block b)
    {
        return reinterpret_cast<Block>((b < 0x20) | (b == '"') | (b == '\\'));
    }
    static bool Is(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }
};

// The bytes the writer escapes: the same and 0x7F.
struct EscapeStops {
    template <typename Block>
    static Block In(Block b)
    {
        return StringStops::In(b) | reinterpret_cast<Block>(b == 0x7F);
    }
    static bool Is(unsigned char c) { return kEscapeLetters[c] != 0; }
};

// Each byte holding its own index.
constexpr Block8 ByteIndices(Block8)
{
    return Block8{0, 1, 2, 3, 4, 5, 6, 7};
}
constexpr Block16 ByteIndices(Block16)
{
    return Block16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

// The index of the first stop in the block at p, not counting its first
// `passed` bytes, or the block size when there is none. When copying, the
// whole block is stored at copy as it is.
template <typename Block, typename Stops, bool kCopy>
std::size_t FirstStop(const char* p, std::size_t passed, char* copy)
{
    constexpr Block kIndices = ByteIndices(Block{});
    Block block;
    std::memcpy(&block, p, sizeof block);
    if constexpr (kCopy) {
        std::memcpy(copy, &block, sizeof block);
    }
    const Block stops =
        Stops::In(block) & reinterpret_cast<Block>(kIndices >= static_cast<unsigned char>(passed));
    uint64_t lanes[sizeof(Block) / 8];
    std::memcpy(lanes, &stops, sizeof lanes);
    for (std::size_t i = 0; i < sizeof lanes / sizeof lanes[0]; ++i) {
        if (lanes[i] != 0) {
            return 8 * i + (static_cast<std::size_t>(__builtin_ctzll(lanes[i])) >> 3);
        }
    }
    return sizeof(Block);
}

// d moved by n when copying; not copying, d is null and stays so.
template <bool kCopy>
char* Offset(char* d, std::ptrdiff_t n)
{
    if constexpr (kCopy) {
        return d + n;
    } else {
        static_cast<void>(n);
        return d;
    }
}

// A read position and, when copying, the write position that moves with it.
struct Run {
    const char* p;
    char* d;
};

// Moves over the plain bytes of [p, end) a block at a time and, for the
// bytes left over, with one block ending at end whose bytes before p, already
// passed, are ignored; that block must start at or after `from`. When
// copying, a block is stored whole, so up to a block's size minus one byte
// past the stop is written too, where the text's next bytes go anyway, and
// the last block is stored where its passed bytes already are, so `from`
// must be where d and p last matched. Returns whether it stopped at a stop.
template <typename Block, typename Stops, bool kCopy>
bool PassPlain(Run& run, const char* from, const char* end)
{
    constexpr std::ptrdiff_t kSize = sizeof(Block);
    const char* const start = run.p;
    const auto finish = [&](const char* p, bool found) {
        if constexpr (kCopy) {
            run.d += p - start;
        }
        run.p = p;
        return found;
    };
    const char* p = start;
    for (; end - p >= kSize; p += kSize) {
        const std::size_t i = FirstStop<Block, Stops, kCopy>(p, 0, Offset<kCopy>(run.d, p - start));
        if (i != kSize) {
            return finish(p + i, true);
        }
    }
    if (p == end || end - from < kSize) {
        return finish(p, false);
    }
    const char* const last = end - kSize;
    const std::size_t i = FirstStop<Block, Stops, kCopy>(last, static_cast<std::size_t>(p - last),
                                                         Offset<kCopy>(run.d, last - start));
    return finish(last + i, i != kSize);
}

// Moves run.p to the first stop in [run.p, end), or to end, copying the
// bytes passed to run.d when asked (see PassPlain for `from`).
template <typename Stops, bool kCopy>
void SkipPlain(Run& run, const char* from, const char* end)
{
    if (PassPlain<Block16, Stops, kCopy>(run, from, end) || run.p == end ||
        PassPlain<Block8, Stops, kCopy>(run, from, end) || run.p == end) {
        return;
    }
    for (; run.p != end && !Stops::Is(static_cast<unsigned char>(*run.p)); ++run.p) {
        if constexpr (kCopy) {
            *run.d++ = *run.p;
        }
    }
}

// The first stop in [p, end), or end; bytes from `from` on may be read.
template <typename Stops>
const char* FindStop(const char* p, const char* from, const char* end)
{
    Run run{p, nullptr};
    SkipPlain<Stops, false>(run, from, end);
    return run.p;
}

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
        p = FindStop<EscapeStops>(p, text.begin, text.end);
        if (p == text.end) {
            return size;
        }
        size += EscapeSize(kEscapeLetters[static_cast<unsigned char>(*p)]) - 1;
    }
}

// Copies text to d, escaped, in one pass that copies the plain runs a block
// at a time; widen(extra) is asked before each escape for the bytes it adds
// and may refuse (null result).
template <typename Widen>
char* CopyEscaped(char* d, const Text& text, Widen& widen)
{
    static const char kHex[] = "0123456789abcdef";
    for (const char* p = text.begin;;) {
        Run run{p, d};
        SkipPlain<EscapeStops, true>(run, p, text.end);
        p = run.p;
        d = run.d;
        if (p == text.end) {
            return d;
        }
        const unsigned char c = static_cast<unsigned char>(*p++);
        const char letter = kEscapeLetters[c];
        if (!widen(EscapeSize(letter) - 1)) {
            return nullptr;
        }
        *d++ = '\\';
        *d++ = letter;
        if (letter == 'u') {
            // "\u%04x" without the NUL that snprintf would put past the slot.
            *d++ = '0';
            *d++ = '0';
            *d++ = kHex[c >> 4];
            *d++ = kHex[c & 0x0F];
        }
    }
}

struct NoWidening {
    bool operator()(std::size_t) const { return true; }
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

    // Every byte written once: the size when nothing needs an escape.
    std::size_t LeastSize() const { return KeySize(name_.size()) + value_.size() + QuoteSize(); }

    std::size_t ExactSize() const
    {
        return KeySize(EscapedSize(name_)) + EscapedSize(value_) + QuoteSize();
    }

    template <typename Widen>
    char* Write(char* d, Widen& widen) const
    {
        if (keyed_) {
            *d++ = '"';
            d = CopyEscaped(d, name_, widen);
            if (d == nullptr) {
                return nullptr;
            }
            *d++ = '"';
            *d++ = ':';
        }
        if (quoted_) {
            *d++ = '"';
        }
        d = CopyEscaped(d, value_, widen);
        if (d != nullptr && quoted_) {
            *d++ = '"';
        }
        return d;
    }

private:
    std::size_t KeySize(std::size_t escapedName) const { return keyed_ ? escapedName + 3 : 0; }
    std::size_t QuoteSize() const { return quoted_ ? 2 : 0; }

    bool keyed_;
    Text name_;
    Text value_;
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

// The zero bytes after the text's NUL, checked only as far as asked; the
// sentinel, or any other non-zero byte, ends them.
class FreeRoom {
public:
    explicit FreeRoom(char* nul)
        : nul_(nul)
    {
    }

    // Whether the first n bytes after the NUL are free.
    bool Holds(std::size_t n)
    {
        if (n <= checked_) {
            return true;
        }
        const char* first = nul_ + 1 + checked_;
        // No object is larger, so the bound changes nothing but keeps memchr's
        // end pointer in range.
        const std::size_t count = std::min<std::size_t>(n - checked_, PTRDIFF_MAX);
        if (!(count < kWordScanFrom ? ZeroBytes(first, count)
                                    : NoSentinel(first, count) && ZeroWords(first, count))) {
            return false;
        }
        checked_ = n;
        return true;
    }

    // Zeroes what was checked, which was all zero before.
    void Restore() { std::memset(nul_ + 1, 0, checked_); }

private:
    // The few bytes an escape adds are read one at a time, stopping at the
    // first non-zero one.
    static constexpr std::size_t kWordScanFrom = 16;

    static bool ZeroBytes(const char* p, std::size_t count)
    {
        for (; count > 0; ++p, --count) {
            if (*p != '\0') {
                return false;
            }
        }
        return true;
    }

    // Not finding the sentinel means that all count bytes lie inside the
    // buffer, so they may be read a word at a time.
    static bool NoSentinel(const char* p, std::size_t count)
    {
        return std::memchr(p, 'J', count) == nullptr;
    }

    static bool ZeroWords(const char* p, std::size_t count)
    {
        uint64_t bits = 0;
        for (; count >= 8; p += 8, count -= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            bits |= word;
        }
        return bits == 0 && ZeroBytes(p, count);
    }

    char* nul_;
    std::size_t checked_ = 0;
};

// Tails up to this size (the closing brackets after the cursor) are kept
// aside while the member is written in its place; longer ones are moved for
// the member's exact size, counted first.
constexpr std::size_t kKeptTail = 64;

// Tails are a byte or a few: copied by hand rather than through a call.
void CopyTail(const char* from, const char* end, char* to)
{
    while (from != end) {
        *to++ = *from++;
    }
}

// The member written straight over the cursor, its bytes once and in place:
// the free room is checked for its least size and widened for each escape;
// the tail goes back after it. Any refusal restores every byte touched.
char* WriteOverTail(char* cursor, char* nul, bool comma, const Member& member)
{
    const std::size_t tail = static_cast<std::size_t>(nul - cursor);
    char kept[kKeptTail];
    CopyTail(cursor, nul, kept);
    FreeRoom room(nul);
    std::size_t need = (comma ? 1 : 0) + member.LeastSize();
    if (!room.Holds(need)) {
        return nullptr;
    }
    auto widen = [&](std::size_t extra) { return room.Holds(need += extra); };
    char* d = cursor;
    if (comma) {
        *d++ = ',';
    }
    d = member.Write(d, widen);
    if (d == nullptr) {
        room.Restore();
        CopyTail(kept, kept + tail, cursor);
        *nul = '\0';
        return nullptr;
    }
    CopyTail(kept, kept + tail, d);
    d[tail] = '\0';
    return d;
}

// The text's NUL when it lies within kKeptTail bytes of the cursor, or null.
char* NearNul(char* cursor)
{
    for (char* p = cursor; p <= cursor + kKeptTail; ++p) {
        if (*p == '\0') {
            return p;
        }
    }
    return nullptr;
}

char* WriteMember(char* cursor, const Member& member)
{
    if (char* nul = NearNul(cursor)) {
        return WriteOverTail(cursor, nul, NeedsComma(cursor), member);
    }
    char* slot = zusdbg_OpenMemberSlot(cursor, member.ExactSize());
    NoWidening exact;
    return slot != nullptr ? member.Write(slot, exact) : nullptr;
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
    // The text's end bounds the word reads inside strings; nothing after the
    // closing bracket changes the result.
    explicit JsonEndScanner(const char* text)
        : p_(text),
          begin_(text),
          end_(text + std::strlen(text))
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
            p_ = FindStop<StringStops>(p_, begin_, end_);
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
    const char* begin_;
    const char* end_;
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
    if (!FreeRoom(nul).Holds(n)) {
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
    NoWidening exact;
    return CopyEscaped(destination, Text(text), exact);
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
