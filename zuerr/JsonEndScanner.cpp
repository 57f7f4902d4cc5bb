#include "zuerr/JsonEndScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zuerr/StringStops.h"
#include "zuerr/VarLine.h"

// The member run is read with AVX2 where the processor has it.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define ZUERR_AVX2_SCAN 1
#include <immintrin.h>
#endif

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
    uint64_t backslash = 0;
};

constexpr std::ptrdiff_t kRunBlock = 64;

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

#ifdef __SSE2__
// The 16-bit masks of the four chunks of a block, in byte order.
uint64_t Bits(__m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    const auto bits = [](__m128i m) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    return bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48;
}

__m128i Equal(__m128i b, char c)
{
    return _mm_cmpeq_epi8(b, _mm_set1_epi8(c));
}

__m128i Control(__m128i b)
{
    return _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b);
}
#endif

// What every x86-64 processor has, or byte by byte without SSE2.
struct BaselineBits {
#ifdef __SSE2__
    static BlockBits Read(const char* p)
    {
        const __m128i b0 = LoadBlock(p);
        const __m128i b1 = LoadBlock(p + kBlock);
        const __m128i b2 = LoadBlock(p + 2 * kBlock);
        const __m128i b3 = LoadBlock(p + 3 * kBlock);
        BlockBits bits;
        bits.quote = Bits(Equal(b0, '"'), Equal(b1, '"'), Equal(b2, '"'), Equal(b3, '"'));
        bits.colon = Bits(Equal(b0, ':'), Equal(b1, ':'), Equal(b2, ':'), Equal(b3, ':'));
        bits.comma = Bits(Equal(b0, ','), Equal(b1, ','), Equal(b2, ','), Equal(b3, ','));
        bits.backslash = Bits(Equal(b0, '\\'), Equal(b1, '\\'), Equal(b2, '\\'), Equal(b3, '\\'));
        return bits;
    }

    static uint64_t Control(const char* p)
    {
        return Bits(zuerr::Control(LoadBlock(p)), zuerr::Control(LoadBlock(p + kBlock)),
                    zuerr::Control(LoadBlock(p + 2 * kBlock)),
                    zuerr::Control(LoadBlock(p + 3 * kBlock)));
    }

    // The smallest of each four bytes, raised so that only a control byte
    // stays below 0x80.
    static bool AnyControl(const char* p)
    {
        const __m128i least =
            _mm_min_epu8(_mm_min_epu8(LoadBlock(p), LoadBlock(p + kBlock)),
                         _mm_min_epu8(LoadBlock(p + 2 * kBlock), LoadBlock(p + 3 * kBlock)));
        return _mm_movemask_epi8(_mm_adds_epu8(least, _mm_set1_epi8(0x60))) != 0xFFFF;
    }
#else
    static BlockBits Read(const char* p)
    {
        BlockBits bits;
        for (int i = 0; i < kRunBlock; ++i) {
            const uint64_t bit = uint64_t{1} << i;
            const unsigned char c = static_cast<unsigned char>(p[i]);
            bits.quote |= c == '"' ? bit : 0;
            bits.colon |= c == ':' ? bit : 0;
            bits.comma |= c == ',' ? bit : 0;
            bits.backslash |= c == '\\' ? bit : 0;
        }
        return bits;
    }

    static uint64_t Control(const char* p)
    {
        uint64_t control = 0;
        for (int i = 0; i < kRunBlock; ++i) {
            control |= static_cast<unsigned char>(p[i]) < 0x20 ? uint64_t{1} << i : 0;
        }
        return control;
    }

    static bool AnyControl(const char* p)
    {
        return Control(p) != 0;
    }
#endif

    // Bit i is the parity of bits 0..i.
    static uint64_t PrefixXor(uint64_t bits)
    {
        bits ^= bits << 1;
        bits ^= bits << 2;
        bits ^= bits << 4;
        bits ^= bits << 8;
        bits ^= bits << 16;
        bits ^= bits << 32;
        return bits;
    }
};

#ifdef ZUERR_AVX2_SCAN
#define ZUERR_AVX2 __attribute__((target("avx2,pclmul")))

// Two 32-byte halves, and the parity as a carry-less product with all ones;
// used only where the processor says it has both.
struct Avx2Bits {
    ZUERR_AVX2 static uint64_t Bits(__m256i low, __m256i high)
    {
        const auto bits = [](__m256i m) ZUERR_AVX2 {
            return static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(m)));
        };
        return bits(low) | bits(high) << 32;
    }

    ZUERR_AVX2 static __m256i Equal(__m256i b, char c)
    {
        return _mm256_cmpeq_epi8(b, _mm256_set1_epi8(c));
    }

    ZUERR_AVX2 static __m256i Control(__m256i b)
    {
        return _mm256_cmpeq_epi8(_mm256_min_epu8(b, _mm256_set1_epi8(0x1F)), b);
    }

    ZUERR_AVX2 static BlockBits Read(const char* p)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        BlockBits bits;
        bits.quote = Bits(Equal(low, '"'), Equal(high, '"'));
        bits.colon = Bits(Equal(low, ':'), Equal(high, ':'));
        bits.comma = Bits(Equal(low, ','), Equal(high, ','));
        bits.backslash = Bits(Equal(low, '\\'), Equal(high, '\\'));
        return bits;
    }

    // Control bytes end every run, so the common test is one branch on the
    // whole block, and the mask is only made for the block that has one.
    ZUERR_AVX2 static bool AnyControl(const char* p)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        // As on the baseline, from the smaller byte of each pair.
        const __m256i raised = _mm256_adds_epu8(_mm256_min_epu8(low, high), _mm256_set1_epi8(0x60));
        return _mm256_movemask_epi8(raised) != -1;
    }

    ZUERR_AVX2 static uint64_t Control(const char* p)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return Bits(Control(low), Control(high));
    }

    ZUERR_AVX2 static uint64_t PrefixXor(uint64_t bits)
    {
        const __m128i product = _mm_clmulepi64_si128(
            _mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }
};
#endif

// Skips a run of "name":"value", members 64 bytes at a time. Inside the run
// the text alternates string and separator byte, so one prefix parity of the
// unescaped quotes gives the strings, and a second one over their opening
// quotes tells names (a colon must follow) from values (a comma must follow).
// Every byte that breaks that shape, and every byte a string may not hold, is
// an anomaly; the run ends at the last comma before the first anomaly, and
// the byte scan takes over there. \u escapes count as anomalies: the byte
// scan checks their digits. Nothing before the first anomaly depends on the
// bytes after it, so whatever follows the run cannot change what was skipped.
template <typename Reader>
class MemberRun {
    // What a block's own bytes say, before the strings open at its start are
    // known. Both prefix parities depend on these bytes alone, so the next
    // block's are computed while the current one is finished.
    struct Read {
        uint64_t anomalies;  // control bytes and escapes no escape allows
        uint64_t quotes;     // the unescaped ones
        uint64_t colon;
        uint64_t comma;
        uint64_t parity;         // of the quotes up to each byte
        uint64_t openingParity;  // of the opening quotes, as if no string were open
    };

    // What one block passes to the next. Kept by value in the loop, so that
    // the chain from block to block stays in registers.
    struct Carries {
        uint64_t escape = 0;    // 1: the next block's first byte is escaped
        uint64_t inString = 0;  // all ones inside a string
        uint64_t inName = 0;    // all ones inside a name or its colon
        uint64_t closing = 0;   // 1: the last byte was a closing quote
    };

    struct Block {
        uint64_t anomalies;
        uint64_t commas;  // the separators after values
    };

public:
    // p at the opening quote of a name inside an object; returns the
    // position after the run's last comma, or p when no member was skipped.
    static const char* Skip(const char* p, const char* end)
    {
        Carries carries;
        // The commas of the two blocks before the current one: the run's
        // last comma is nearly always there, and a chain through the loop to
        // remember the last block that had one costs more than scanning
        // again, from the start, in the rare case that it lies further back.
        uint64_t commas1 = 0;
        uint64_t commas2 = 0;
        std::ptrdiff_t offset = 0;
        const auto finish = [&](const Read& read, const char*& after) {
            const Block block = Finish(read, carries);
            if (block.anomalies != 0) {
                after = After(p, offset, block, commas1, commas2);
                return true;
            }
            commas2 = commas1;
            commas1 = block.commas;
            offset += kRunBlock;
            return false;
        };
        const char* after = p;
        if (end - p >= kRunBlock) {
            Read next = ReadBlock(p, carries.escape);
            for (; end - p - offset >= 2 * kRunBlock;) {
                const Read current = next;
                next = ReadBlock(p + offset + kRunBlock, carries.escape);
                if (finish(current, after)) {
                    return after;
                }
            }
            if (finish(next, after)) {
                return after;
            }
        }
        // The last bytes, padded with zeros: the text's NUL is an anomaly.
        std::array<char, kRunBlock> last{};
        std::memcpy(last.data(), p + offset, static_cast<std::size_t>(end - p - offset));
        finish(ReadBlock(last.data(), carries.escape), after);
        return after;
    }

private:
    // The position after the last comma before the first anomaly of the
    // block at offset.
    static const char* After(const char* p, std::ptrdiff_t offset, Block block, uint64_t commas1,
                             uint64_t commas2)
    {
        const uint64_t before = block.commas & (LowestBit(block.anomalies) - 1);
        if (before != 0) {
            return AfterLast(p + offset, before);
        }
        if (commas1 != 0) {
            return AfterLast(p + offset - kRunBlock, commas1);
        }
        if (commas2 != 0) {
            return AfterLast(p + offset - 2 * kRunBlock, commas2);
        }
        return LastCommaBefore(p, offset - 2 * kRunBlock);
    }

    static const char* AfterLast(const char* block, uint64_t commas)
    {
        return block + (kRunBlock - __builtin_clzll(commas));
    }

    // The same scan again over the blocks before offset, which hold no
    // anomaly, for the position after their last comma.
    static const char* LastCommaBefore(const char* p, std::ptrdiff_t offset)
    {
        Carries carries;
        const char* after = p;
        for (std::ptrdiff_t block = 0; block < offset; block += kRunBlock) {
            const uint64_t commas = Finish(ReadBlock(p + block, carries.escape), carries).commas;
            if (commas != 0) {
                after = AfterLast(p + block, commas);
            }
        }
        return after;
    }

    static Read ReadBlock(const char* bytes, uint64_t& escape)
    {
        const BlockBits bits = Reader::Read(bytes);
        const uint64_t escaped = Escaped(bits.backslash, escape);
        const uint64_t quotes = bits.quote & ~escaped;
        const uint64_t parity = Reader::PrefixXor(quotes);
        // Escaped quotes and backslashes are fine; escaped letters and
        // control bytes are rare, and cost a branch only where they are.
        const uint64_t letters = escaped & ~(bits.quote | bits.backslash);
        uint64_t anomalies = 0;
        if (__builtin_expect((letters != 0) | Reader::AnyControl(bytes), 0)) {
            anomalies = Reader::Control(bytes) | BadEscapes(bytes, letters);
        }
        return {anomalies,  quotes, bits.colon,
                bits.comma, parity, Reader::PrefixXor(quotes & parity)};
    }

    // The escaped letters no short escape names.
    static uint64_t BadEscapes(const char* block, uint64_t letters)
    {
        uint64_t bad = 0;
        for (; letters != 0; letters &= letters - 1) {
            if (!IsShortEscape(block[__builtin_ctzll(letters)])) {
                bad |= LowestBit(letters);
            }
        }
        return bad;
    }

    // The anomalies of one block, and its commas.
    static Block Finish(const Read& read, Carries& carry)
    {
        const uint64_t quotes = read.quotes;
        const uint64_t inString = read.parity ^ carry.inString;
        // Inside a string at the start, the opening quotes are the others:
        // their parity differs by the parity of all quotes.
        const uint64_t inName = read.openingParity ^ (read.parity & carry.inString) ^ carry.inName;
        carry.inString = AllIf(inString >> 63);
        carry.inName = AllIf(inName >> 63);
        const uint64_t closing = quotes & ~inString;
        const uint64_t outside = ~(inString | quotes);
        // One separator byte after every string, and nowhere else: a colon
        // after a name, a comma after a value.
        const uint64_t separator = read.comma ^ (inName & (read.colon | read.comma));
        const uint64_t anomalies =
            read.anomalies | (outside ^ (closing << 1 | carry.closing)) | (outside & ~separator);
        carry.closing = closing >> 63;
        return {anomalies, outside & read.comma};
    }

    // The escaped bytes: in every run of backslashes that does not start
    // escaped, the second, fourth, ... byte and, after an odd run, the byte
    // after it. A subtraction from the odd bits finds the runs that start on
    // an even byte; the exclusive or turns that into the pairs.
    static uint64_t Escaped(uint64_t backslash, uint64_t& carry)
    {
        constexpr uint64_t kOdd = 0xAAAAAAAAAAAAAAAA;
        const uint64_t starts = backslash & ~carry;
        const uint64_t code = ((starts << 1 | kOdd) - starts) ^ kOdd;
        const uint64_t escaped = code ^ (backslash | carry);
        carry = (code & backslash) >> 63;
        return escaped;
    }
};

using SkipRun = const char* (*)(const char* p, const char* end);

const char* SkipBaseline(const char* p, const char* end)
{
    return MemberRun<BaselineBits>::Skip(p, end);
}

#ifdef ZUERR_AVX2_SCAN
// flatten: the whole run is compiled for the wider registers.
ZUERR_AVX2 __attribute__((flatten)) const char* SkipAvx2(const char* p, const char* end)
{
    return MemberRun<Avx2Bits>::Skip(p, end);
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
}
#endif

SkipRun SkipRunFor(JsonScanPath path)
{
#ifdef ZUERR_AVX2_SCAN
    if (path == JsonScanPath::kAvx2 && HasJsonScanPath(path)) {
        return SkipAvx2;
    }
#endif
    static_cast<void>(path);
    return SkipBaseline;
}

// Finds the end of the top-level container without recursion: the expected
// closing bracket of every open container sits in a fixed array.
class JsonEndScanner {
public:
    // The text's end bounds the block reads inside strings; nothing after the
    // closing bracket changes the result.
    JsonEndScanner(const char* text, SkipRun skipRun)
        : p_(text),
          end_(text + std::strlen(text)),
          skipRun_(skipRun)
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
        const char* const after = skipRun_(p_, end_);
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
        if (IsShortEscape(*p_)) {
            ++p_;
            return true;
        }
        if (!Accept('u')) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            if (!IsHexDigit(*p_)) {
                return false;
            }
            ++p_;
        }
        return true;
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
    SkipRun skipRun_;
    std::array<char, zusdbg_kMaxJsonNesting> closers_{};
    std::size_t depth_ = 0;
    static constexpr int kRunPause = 8;
    int runPause_ = 0;
};

}  // namespace

bool HasJsonScanPath(JsonScanPath path)
{
#ifdef ZUERR_AVX2_SCAN
    static const bool avx2 = HasAvx2();
    return path == JsonScanPath::kBaseline || avx2;
#else
    return path == JsonScanPath::kBaseline;
#endif
}

const char* FindJsonEnd(const char* text, JsonScanPath path)
{
    return JsonEndScanner(text, SkipRunFor(path)).Run();
}

const char* FindJsonEnd(const char* text)
{
    static const SkipRun widest = SkipRunFor(JsonScanPath::kAvx2);
    return JsonEndScanner(text, widest).Run();
}

}  // namespace zuerr
