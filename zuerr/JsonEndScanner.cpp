#include "zuerr/JsonEndScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zuerr/StringStops.h"
#include "zuerr/VarLine.h"

namespace zuerr {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 64 bytes as bit masks, bit i for byte i.
struct BlockBits {
    uint64_t quote = 0;
    uint64_t colon = 0;
    uint64_t comma = 0;
    uint64_t rare = 0;  // backslashes and control bytes
};

constexpr std::ptrdiff_t kRunBlock = 64;

#ifdef __SSE2__
uint64_t Bits(__m128i matches, int chunk)
{
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches))) << (16 * chunk);
}

BlockBits ReadBlock(const char* p)
{
    BlockBits bits;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m128i b = LoadBlock(p + kBlock * chunk);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b);
        const __m128i backslash = _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'));
        bits.quote |= Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')), chunk);
        bits.colon |= Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(':')), chunk);
        bits.comma |= Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(',')), chunk);
        bits.rare |= Bits(_mm_or_si128(control, backslash), chunk);
    }
    return bits;
}
#else
BlockBits ReadBlock(const char* p)
{
    BlockBits bits;
    for (int i = 0; i < kRunBlock; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        const unsigned char c = static_cast<unsigned char>(p[i]);
        bits.quote |= c == '"' ? bit : 0;
        bits.colon |= c == ':' ? bit : 0;
        bits.comma |= c == ',' ? bit : 0;
        bits.rare |= c < 0x20 || c == '\\' ? bit : 0;
    }
    return bits;
}
#endif

// Bit i is the parity of bits 0..i.
uint64_t PrefixXor(uint64_t bits)
{
    for (int shift = 1; shift < 64; shift *= 2) {
        bits ^= bits << shift;
    }
    return bits;
}

uint64_t AllIf(uint64_t bit)
{
    return uint64_t{0} - bit;
}

uint64_t LowestBit(uint64_t bits)
{
    return bits & (uint64_t{0} - bits);
}

bool IsShortEscape(char c)
{
    switch (c) {
    case '"':
    case '/':
    case '\\':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    default:
        return false;
    }
}

// Skips a run of "name":"value", members 64 bytes at a time. Inside the run
// the text alternates string and separator byte, so one prefix parity of the
// unescaped quotes gives the strings, and a second one over their opening
// quotes tells names (a colon must follow) from values (a comma must follow).
// Every byte that breaks that shape, and every byte a string may not hold, is
// an anomaly; the run ends at the last comma before the first anomaly, and
// the byte scan takes over there. \u escapes count as anomalies: the byte
// scan checks their digits. Nothing before the first anomaly depends on the
// bytes after it, so whatever follows the run cannot change what was skipped.
class MemberRun {
public:
    // p at the opening quote of a name inside an object; returns the
    // position after the run's last comma, or p when no member was skipped.
    const char* Skip(const char* p, const char* end)
    {
        const char* after = p;
        for (const char* base = p;; base += kRunBlock) {
            // The text's NUL in the zero padding is an anomaly, so the run
            // ends in this block at the latest.
            std::array<char, kRunBlock> last{};
            const char* block = base;
            if (end - base < kRunBlock) {
                std::memcpy(last.data(), base, static_cast<std::size_t>(end - base));
                block = last.data();
            }
            uint64_t commas = 0;
            const uint64_t anomalies = Scan(block, commas);
            commas &= LowestBit(anomalies) - 1;  // all bits when there is none
            if (commas != 0) {
                after = base + (63 - __builtin_clzll(commas)) + 1;
            }
            if (anomalies != 0) {
                return after;
            }
        }
    }

private:
    // The anomalies of one block; commas gets the separators after values.
    uint64_t Scan(const char* block, uint64_t& commas)
    {
        const BlockBits bits = ReadBlock(block);
        uint64_t anomalies = 0;
        const uint64_t escaped =
            bits.rare != 0 || escapeCarry_ != 0 ? Escaped(block, bits.rare, anomalies) : 0;
        const uint64_t quotes = bits.quote & ~escaped;
        const uint64_t inString = PrefixXor(quotes) ^ AllIf(inStringCarry_);
        inStringCarry_ = inString >> 63;
        const uint64_t opening = quotes & inString;
        const uint64_t closing = quotes & ~inString;
        const uint64_t outside = ~(inString | quotes);
        const uint64_t inName = PrefixXor(opening) ^ AllIf(inNameCarry_);
        inNameCarry_ = inName >> 63;
        // One separator byte after every string, and nowhere else.
        anomalies |= outside ^ (closing << 1 | closingCarry_);
        closingCarry_ = closing >> 63;
        anomalies |= outside & inName & ~bits.colon;
        anomalies |= outside & ~inName & ~bits.comma;
        commas = outside & ~inName & bits.comma;
        return anomalies;
    }

    // The escaped bytes, pairing each backslash with the byte after it in
    // text order; control bytes and bytes that no short escape allows are
    // anomalies.
    uint64_t Escaped(const char* block, uint64_t rare, uint64_t& anomalies)
    {
        uint64_t escaped = escapeCarry_;
        uint64_t backslashes = 0;
        for (; rare != 0; rare &= rare - 1) {
            const uint64_t bit = LowestBit(rare);
            (block[__builtin_ctzll(rare)] == '\\' ? backslashes : anomalies) |= bit;
        }
        backslashes &= ~escaped;
        escapeCarry_ = 0;
        while (backslashes != 0) {
            const uint64_t first = LowestBit(backslashes);
            const uint64_t next = first << 1;  // 0 for the block's last byte
            if (next == 0) {
                escapeCarry_ = 1;
            }
            escaped |= next;
            backslashes &= ~(first | next);
        }
        for (uint64_t e = escaped; e != 0; e &= e - 1) {
            if (!IsShortEscape(block[__builtin_ctzll(e)])) {
                anomalies |= LowestBit(e);
            }
        }
        return escaped;
    }

    uint64_t escapeCarry_ = 0;  // the next block's first byte is escaped
    uint64_t inStringCarry_ = 0;
    uint64_t inNameCarry_ = 0;
    uint64_t closingCarry_ = 0;  // the last byte was a closing quote
};

// Finds the end of the top-level container without recursion: the expected
// closing bracket of every open container sits in a fixed array.
class JsonEndScanner {
public:
    // The text's end bounds the block reads inside strings; nothing after the
    // closing bracket changes the result.
    explicit JsonEndScanner(const char* text)
        : p_(text),
          end_(text + std::strlen(text))
    {
    }

    const char* Run()
    {
        if ((*p_ != '{' && *p_ != '[') || !Open()) {
            return nullptr;
        }
        // Just inside an opening bracket, the closing one may follow at once.
        bool opened = true;
        for (;;) {
            if (!opened || *p_ != Closer()) {
                const Parsed parsed = Element();
                if (parsed == Parsed::kFail) {
                    return nullptr;
                }
                opened = parsed == Parsed::kOpened;
                if (opened) {
                    continue;
                }
            }
            switch (AfterElement()) {
            case Next::kElement:
                opened = false;
                break;
            case Next::kDone:
                return p_;
            case Next::kFail:
                return nullptr;
            }
        }
    }

private:
    enum class Parsed {
        kScalar,  // p_ after it and the space that follows
        kOpened,  // p_ inside the container just opened
        kFail,
    };

    enum class Next {
        kElement,  // p_ at the element after a comma
        kDone,     // p_ at the closing bracket of the top-level container
        kFail,
    };

    Parsed Element()
    {
        if (Closer() == '}') {
            SkipMemberRun();
            if (!String()) {
                return Parsed::kFail;
            }
            SkipSpace();
            if (!Accept(':')) {
                return Parsed::kFail;
            }
            SkipSpace();
        }
        if (*p_ == '{' || *p_ == '[') {
            return Open() ? Parsed::kOpened : Parsed::kFail;
        }
        if (!Scalar()) {
            return Parsed::kFail;
        }
        SkipSpace();
        return Parsed::kScalar;
    }

    // After an element, or at the closing bracket of an empty container: a
    // comma before the next element, or closing brackets.
    Next AfterElement()
    {
        for (;;) {
            if (Accept(',')) {
                SkipSpace();
                return Next::kElement;
            }
            if (*p_ != Closer()) {
                return Next::kFail;
            }
            if (depth_ == 1) {
                return Next::kDone;
            }
            --depth_;
            ++p_;
            SkipSpace();
        }
    }

    char Closer() const { return closers_[depth_ - 1]; }

    // After a run that skipped nothing, the next few members are left to the
    // byte scan, so that objects of other values pay little for the attempts.
    void SkipMemberRun()
    {
        if (*p_ != '"') {
            return;
        }
        if (runPause_ != 0) {
            --runPause_;
            return;
        }
        const char* const after = MemberRun().Skip(p_, end_);
        if (after == p_) {
            runPause_ = kRunPause;
            return;
        }
        p_ = after;
        SkipSpace();
    }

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
            const char* const stop = FindStop<StringStops>(p_, end_);
            p_ = stop + 1;
            if (*stop == '"') {
                return true;
            }
            // A control byte, or the NUL at the end.
            if (*stop != '\\' || !EscapeSequence()) {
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
    const char* end_;
    std::array<char, zusdbg_kMaxJsonNesting> closers_{};
    std::size_t depth_ = 0;
    static constexpr int kRunPause = 8;
    int runPause_ = 0;
};

}  // namespace

const char* FindJsonEnd(const char* text)
{
    return JsonEndScanner(text).Run();
}

}  // namespace zuerr
