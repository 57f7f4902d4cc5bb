#include "zuerr/VarLine.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JsonTestSupport.h"
#include "zuerr/ErrorRecord.h"

namespace {

using zuerr_test::AllNonNulBytes;
using zuerr_test::HoldsBufferInvariant;
using zuerr_test::ParseWritten;
using zuerr_test::ScopedRecord;
using zuerr_test::Widen;

// A heap buffer of exactly the given size, laid out like a record's buffer,
// so that the sanitizer sees any access past its end.
class Buffer {
public:
    Buffer(const char* text, std::size_t size)
        : bytes_(size)
    {
        EXPECT_NE(zusdbg_InitBuffer(bytes_.data(), size, text), nullptr) << text;
    }
    char* data() { return bytes_.data(); }
    char* end() { return zusdbg_FindJsonEnd(bytes_.data()); }
    std::string text() const { return bytes_.data(); }
    std::string bytes() const { return std::string(bytes_.begin(), bytes_.end()); }
    ::testing::AssertionResult invariant() const
    {
        return HoldsBufferInvariant(zuerr_ErrorRecord{0, static_cast<uint32_t>(bytes_.size()),
                                                      nullptr, const_cast<char*>(bytes_.data())});
    }

private:
    std::vector<char> bytes_;
};

// An exactly sized heap copy of text with its NUL.
std::unique_ptr<char[]> HeapCopy(const std::string& text)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// --- writing members ------------------------------------------------------

TEST(WriteMember, AppendsWithCommasAfterTheFirst)
{
    Buffer b("{}", 64);
    char* cursor = b.end();
    cursor = zusdbg_WriteStringMember(cursor, "a", "b");
    EXPECT_EQ(b.text(), R"({"a":"b"})");
    cursor = zusdbg_WriteStringMember(cursor, "c", "d");
    EXPECT_EQ(b.text(), R"({"a":"b","c":"d"})");
    cursor = zusdbg_WriteIntMember(cursor, "n", -52004);
    EXPECT_EQ(b.text(), R"({"a":"b","c":"d","n":-52004})");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(*cursor, '}');
    EXPECT_EQ(cursor, b.data() + b.text().size() - 1);
    EXPECT_TRUE(b.invariant());
}

TEST(WriteMember, CommaRuleLooksPastWhitespace)
{
    const struct {
        const char* start;
        const char* name;
        const char* expected;
    } cases[] = {
        {"{ }", "a", R"({ "a":"b"})"},
        {"{\t\n\r }", "a", "{\t\n\r \"a\":\"b\"}"},
        {R"({"x":1 })", "a", R"({"x":1 ,"a":"b"})"},
        {R"({"x":{}})", "a", R"({"x":{},"a":"b"})"},
        {"[]", nullptr, R"(["b"])"},
        {"[ ]", nullptr, R"([ "b"])"},
        {"[1]", nullptr, R"([1,"b"])"},
        {"[[]]", nullptr, R"([[],"b"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Buffer b(c.start, 64);
        char* cursor = zusdbg_WriteStringMember(b.end(), c.name, "b");
        EXPECT_EQ(b.text(), c.expected);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor, b.end());
        EXPECT_TRUE(b.invariant());
    }
}

TEST(WriteMember, IntegersAsDecimal)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "[0]"},
        {7, "[7]"},
        {-1, "[-1]"},
        {INT32_MAX, "[2147483647]"},
        {INT32_MIN, "[-2147483648]"},
    };
    for (const auto& c : cases) {
        Buffer b("[]", 32);
        EXPECT_NE(zusdbg_WriteIntMember(b.end(), nullptr, c.first), nullptr);
        EXPECT_EQ(b.text(), c.second);
    }
}

TEST(WriteMember, FailureLeavesTheBufferAsItWas)
{
    // {"a":1} in 16 bytes leaves 7 free: "b":"cd" plus comma needs 9.
    Buffer b(R"({"a":1})", 16);
    const std::string before = b.bytes();
    EXPECT_EQ(zusdbg_WriteStringMember(b.end(), "b", "cd"), nullptr);
    EXPECT_EQ(zusdbg_WriteIntMember(b.end(), "b", 123456), nullptr);
    EXPECT_EQ(b.bytes(), before);
    // Seven bytes exactly: ,"b":"" is taken.
    EXPECT_NE(zusdbg_WriteStringMember(b.end(), "b", ""), nullptr);
    EXPECT_EQ(b.text(), R"({"a":1,"b":""})");
    EXPECT_TRUE(b.invariant());
}

// --- escaping ---------------------------------------------------------------

TEST(Escape, EachByteClass)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\b", "\\b"},       {"\t", "\\t"},       {"\n", "\\n"},
        {"\f", "\\f"},       {"\r", "\\r"},       {"\"", "\\\""},
        {"\\", "\\\\"},      {"\x01", "\\u0001"}, {"\x07", "\\u0007"},
        {"\x0b", "\\u000b"}, {"\x0e", "\\u000e"}, {"\x1f", "\\u001f"},
        {"\x7f", "\\u007f"}, {"/", "/"},          {" ", " "},
        {"a", "a"},          {"~", "~"},          {"\x80", "\x80"},
        {"\xc3", "\xc3"},    {"\xff", "\xff"},    {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(zusdbg_EscapedLength(c.first.c_str()), c.second.size());
        std::string out(c.second.size() + 1, '#');
        char* end = zusdbg_Escape(out.data(), c.first.c_str());
        EXPECT_EQ(end, out.data() + c.second.size());
        EXPECT_EQ(out, c.second + "#");  // nothing written past the escape
    }
}

TEST(Escape, MixedValueInAMember)
{
    Buffer b("{}", 64);
    ASSERT_NE(zusdbg_WriteStringMember(b.end(), "v", "\"\\\t\x01\x7f/\xc3"), nullptr);
    EXPECT_EQ(b.text(), "{\"v\":\"\\\"\\\\\\t\\u0001\\u007f/\xc3\"}");
}

// Escapes found at every offset of the 8- and 16-byte blocks the scans use,
// and in the last bytes that no whole block covers.
TEST(Escape, StopsAtEveryOffsetOfABlock)
{
    const std::pair<char, std::string> stops[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\x1f', "\\u001f"}, {'\x7f', "\\u007f"}, {'\n', "\\n"}};
    // With a leading quote too, the last block overlaps a stop already passed.
    for (const std::string lead : {"", "\""}) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (const auto& stop : stops) {
                    std::string text = lead + std::string(length, 'x');
                    text[lead.size() + at] = stop.first;
                    const std::string expected = (lead.empty() ? "" : "\\\"") +
                                                 std::string(at, 'x') + stop.second +
                                                 std::string(length - at - 1, 'x');
                    SCOPED_TRACE(lead + std::to_string(length) + " bytes, stop at " +
                                 std::to_string(at));
                    EXPECT_EQ(zusdbg_EscapedLength(text.c_str()), expected.size());
                    std::string out(expected.size() + 1, '#');
                    EXPECT_EQ(zusdbg_Escape(out.data(), text.c_str()),
                              out.data() + expected.size());
                    EXPECT_EQ(out, expected + "#");
                }
            }
        }
    }
}

// Short tails are moved by hand, long ones by the library; both give the same
// bytes, and both refuse a member whose escapes, not its plain bytes,
// overflow the room.
TEST(WriteMember, ShortAndLongTailsGiveTheSameBytes)
{
    const std::string longTail(100, ' ');
    const struct {
        std::string tail;  // after the inner closing bracket
    } tails[] = {{"}"}, {"}" + longTail + "}"}};
    const struct {
        const char* value;
        const char* written;
    } values[] = {
        {"plain", R"("plain")"},
        {"\t\t\t", R"("\t\t\t")"},
        {"\x01\x7f", R"("\u0001\u007f")"},
        {"a\"b\\c/\xc3", "\"a\\\"b\\\\c/\xc3\""},
    };
    for (const auto& t : tails) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::to_string(t.tail.size()) + "-byte tail, " + v.written);
            const std::string start = "{\"o\":{}" + t.tail;
            const std::string member = std::string("\"k\":") + v.written;
            const std::string expected = "{\"o\":{" + member + "}" + t.tail;
            // Exactly enough room, then one byte less.
            const std::size_t room = member.size();
            Buffer fits(start.c_str(), start.size() + room + 2);
            char* inner = fits.data() + 6;
            ASSERT_EQ(*inner, '}');
            EXPECT_EQ(zusdbg_WriteStringMember(inner, "k", v.value), inner + member.size());
            EXPECT_EQ(fits.text(), expected);
            EXPECT_TRUE(fits.invariant());

            Buffer tight(start.c_str(), start.size() + room + 1);
            const std::string before = tight.bytes();
            EXPECT_EQ(zusdbg_WriteStringMember(tight.data() + 6, "k", v.value), nullptr);
            EXPECT_EQ(tight.bytes(), before);
        }
    }
}

// Every text the writer makes parses back to the names and values written
// (see Widen for how bytes 0x80-0xFF are checked).
TEST(WriteMember, ParsesBackToWhatWasWritten)
{
    const std::string all = AllNonNulBytes();
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"a", "b"}, {all, "name of every byte"}, {"every byte", all},
        {"", ""},   {"\"}{,:[]", "\\u0041"},
    };
    const std::vector<std::pair<std::string, int32_t>> ints = {
        {"min", INT32_MIN},
        {"max", INT32_MAX},
        {"zero", 0},
        {"\x01\x7f\xff", -52004},
    };
    ScopedRecord r;
    zusdbg_VarLineToBuffer line{};
    line.cursor = zuerr_SetJson(r.get(), nullptr);
    line.handler = zuerr_GrowHandler(r.get());
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    for (int round = 0; round < 4; ++round) {  // enough rounds to grow past 512
        const std::string suffix = "#" + std::to_string(round);
        for (const auto& s : strings) {
            const std::string name = s.first + suffix;
            ASSERT_NE(zusdbg_WriteStringMember(&line, name.c_str(), s.second.c_str()), nullptr);
            expected[Widen(name)] = Widen(s.second);
        }
        for (const auto& i : ints) {
            const std::string name = i.first + suffix;
            ASSERT_NE(zusdbg_WriteIntMember(&line, name.c_str(), i.second), nullptr);
            expected[Widen(name)] = i.second;
        }
    }
    EXPECT_GT(r.record.capacity, 512u);
    EXPECT_TRUE(HoldsBufferInvariant(r.record));
    EXPECT_EQ(zusdbg_FindJsonEnd(r.record.json), line.cursor);
    EXPECT_EQ(ParseWritten(r.record.json), expected);  // ordered: member order counts
}

// The write for a buffer whose sentinel is known gives the bytes and the
// result of the write that looks for it: room to spare, exactly enough, one
// byte short, and a stray byte in the free room. Names and values of every
// length up to 80 bytes, plain or with an escape, cover each block class;
// the buffers are sized exactly, so the sanitizer sees any read past them.
TEST(WriteMemberBefore, AgreesWithTheSentinelScan)
{
    const char* const starts[] = {"{}", "{ }", R"({"a":1})", R"({"o":{"i":2} })"};
    for (const char* start : starts) {
        for (std::size_t length = 0; length <= 80; length += 3) {
            for (const bool escaped : {false, true}) {
                std::string value(length, 'v');
                if (escaped && length > 0) {
                    value[length / 2] = '"';
                }
                const std::string name(length / 4, 'n');
                const std::size_t textLength = std::strlen(start);
                // "name":"value" with the comma a non-empty object needs.
                const std::size_t member = zusdbg_EscapedLength(name.c_str()) +
                                           zusdbg_EscapedLength(value.c_str()) + 5 +
                                           (start[1] == '"' ? 1 : 0);
                for (const std::size_t spare : {0, 1, 17}) {
                    for (const bool fits : {true, false}) {
                        const std::size_t size = textLength + member + 2 + spare - (fits ? 0 : 1);
                        if (!fits && spare != 0) {
                            continue;
                        }
                        SCOPED_TRACE(std::string(start) + ", value of " + std::to_string(length) +
                                     (escaped ? " escaped" : " plain") + ", buffer " +
                                     std::to_string(size));
                        Buffer scan(start, size);
                        Buffer known(start, size);
                        char* scanEnd = scan.data() + textLength - 1;
                        char* knownEnd = known.data() + textLength - 1;
                        char* const byScan =
                            zusdbg_WriteStringMember(scanEnd, name.c_str(), value.c_str());
                        char* const byKnown = zusdbg_WriteStringMemberBefore(
                            knownEnd, known.data() + size - 1, name.c_str(), value.c_str());
                        EXPECT_EQ(byScan != nullptr, fits);
                        EXPECT_EQ(byKnown == nullptr, byScan == nullptr);
                        if (byScan != nullptr && byKnown != nullptr) {
                            EXPECT_EQ(byKnown - known.data(), byScan - scan.data());
                        }
                        EXPECT_EQ(known.bytes(), scan.bytes());
                        EXPECT_TRUE(known.invariant());
                    }
                }
            }
        }
    }
}

TEST(WriteMemberBefore, StrayByteInTheFreeRoomIsRefusedLikeTheScan)
{
    for (const std::size_t at : {0, 5, 20, 40}) {
        SCOPED_TRACE("stray byte " + std::to_string(at) + " after the NUL");
        Buffer scan("{}", 64);
        Buffer known("{}", 64);
        scan.data()[3 + at] = 'x';
        known.data()[3 + at] = 'x';
        const std::string before = known.bytes();
        const std::string value(40, 'v');
        EXPECT_EQ(zusdbg_WriteStringMember(scan.data() + 1, "k", value.c_str()), nullptr);
        EXPECT_EQ(
            zusdbg_WriteStringMemberBefore(known.data() + 1, known.data() + 63, "k", value.c_str()),
            nullptr);
        EXPECT_EQ(known.bytes(), before);
        EXPECT_EQ(scan.bytes(), before);
    }
}

// A page followed by one that may not be touched: text placed against the
// end of the first shows any read that strays past its page.
class GuardedPage {
public:
    GuardedPage()
        : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
    {
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
        // An anonymous mapping takes no file, and -1 is how it says so.
        // cppcheck-suppress invalidFunctionArg
        void* pages = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, flags, -1, 0);
        EXPECT_NE(pages, MAP_FAILED);
        base_ = static_cast<char*>(pages);
        EXPECT_EQ(mprotect(base_ + size_, size_, PROT_NONE), 0);
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    ~GuardedPage() { munmap(base_, 2 * size_); }

    // Copies text with its NUL so that the NUL lies gap bytes before the end.
    const char* Place(const std::string& text, std::size_t gap)
    {
        char* at = base_ + size_ - gap - text.size() - 1;
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }

private:
    std::size_t size_;
    char* base_;
};

// The escaping of the writer, one byte at a time.
std::string ReferenceEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) {
            out += '\\';
            out += "btn?fr"[b - 0x08];
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Names and values at every offset of a 64-byte block and ending right
// before an unreadable page, plain or with escapes in the first and last
// bytes: the one-pass scans over whole blocks read nothing outside the
// text's page and find the same length, escapes and member bytes as the
// byte-by-byte reference.
TEST(WriteMemberBefore, TextsAtEveryOffsetUpToAnUnreadablePage)
{
    GuardedPage page;
    for (const std::size_t length : {0, 1, 12, 15, 16, 17, 31, 33, 47, 63, 64, 65, 130}) {
        for (const bool escaped : {false, true}) {
            std::string text(length, 'q');
            if (escaped && length > 0) {
                text.front() = '"';
                text.back() = '\x01';
            }
            const std::string escapedText = ReferenceEscape(text);
            std::string member = "\"";
            member.append(escapedText).append("\":\"").append(escapedText).append("\"");
            for (std::size_t gap = 0; gap < 64; ++gap) {
                SCOPED_TRACE(std::to_string(length) +
                             (escaped ? " bytes with escapes, " : " bytes, ") +
                             std::to_string(gap) + " before the page end");
                const char* placed = page.Place(text, gap);
                EXPECT_EQ(zusdbg_EscapedLength(placed), escapedText.size());
                const std::size_t size = member.size() + 4;
                Buffer b("{}", size);
                EXPECT_EQ(
                    zusdbg_WriteStringMemberBefore(b.end(), b.data() + size - 1, placed, placed),
                    b.data() + 1 + member.size());
                EXPECT_EQ(b.text(), "{" + member + "}");
                EXPECT_TRUE(b.invariant());
            }
        }
    }
}

// --- the free-room scan -------------------------------------------------------

TEST(OpenMemberSlot, RoomEndsAtTheSentinel)
{
    // Zeros follow the sentinel, as if the buffer were part of a larger block.
    char block[16] = {};
    std::memcpy(block, "{}", 3);
    block[6] = 'J';
    const std::string before(block, sizeof block);
    EXPECT_EQ(zusdbg_OpenMemberSlot(block + 1, 4), nullptr);
    EXPECT_EQ(std::string(block, sizeof block), before);
    EXPECT_EQ(zusdbg_OpenMemberSlot(block + 1, 3), block + 1);
    EXPECT_EQ(block[4], '}');
    EXPECT_EQ(block[5], '\0');
    EXPECT_EQ(std::string(block + 6, 10), before.substr(6));
}

TEST(OpenMemberSlot, ScanStopsAfterTheRequestedBytes)
{
    // No sentinel at all: text, NUL and exactly three zeros end the heap block,
    // so looking at a fourth byte is caught by the sanitizer.
    auto block = std::make_unique<char[]>(6);
    std::memcpy(block.get(), "{}\0\0\0\0", 6);
    char* slot = zusdbg_OpenMemberSlot(block.get() + 1, 3);
    EXPECT_EQ(slot, block.get() + 1);
    EXPECT_EQ(block[4], '}');
    EXPECT_EQ(block[5], '\0');
}

TEST(OpenMemberSlot, CommaCountsAndLargestSizeIsRefused)
{
    Buffer b(R"({"a":1})", 16);
    const std::string before = b.bytes();
    EXPECT_EQ(zusdbg_OpenMemberSlot(b.end(), SIZE_MAX), nullptr);
    EXPECT_EQ(zusdbg_OpenMemberSlot(b.end(), 7), nullptr);  // 7 free, 8 with the comma
    EXPECT_EQ(b.bytes(), before);
    char* slot = zusdbg_OpenMemberSlot(b.end(), 6);
    EXPECT_EQ(slot, b.data() + 7);
    EXPECT_EQ(b.data()[6], ',');
    EXPECT_EQ(b.data()[13], '}');
}

// --- zusdbg_InitBuffer ------------------------------------------------------

TEST(InitBuffer, CopiesZeroFillsAndMarks)
{
    const struct {
        const char* text;
        std::size_t size;
        bool ok;
    } cases[] = {
        {"{}", 4, true},  {"{}", 9, true},  {"[1]", 5, true}, {"{}", 3, false},
        {"{}", 1, false}, {"{}", 0, false}, {"", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.size));
        std::vector<char> buffer(c.size + 1, '#');  // one guard byte
        char* last = zusdbg_InitBuffer(buffer.data(), c.size, c.text);
        const std::size_t length = std::strlen(c.text);
        if (!c.ok) {
            EXPECT_EQ(last, nullptr);
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(c.size + 1, '#'));
            continue;
        }
        EXPECT_EQ(last, buffer.data() + length - 1);
        std::string expected = std::string(c.text) + std::string(c.size - length - 1, '\0') + "J#";
        expected[c.size - 1] = 'J';
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
    }
}

// --- zusdbg_FindJsonEnd -----------------------------------------------------

constexpr int kNone = -1;
constexpr int kLast = -2;  // the text's last byte

TEST(FindJsonEnd, Grammar)
{
    const std::pair<std::string, int> cases[] = {
        {"{}", 1},
        {"{ }", 2},
        {"[1,2]", 4},
        {"[]", 1},
        {"{\"a\":01}", 7},
        {"{}trailing", 1},
        {"{\"a\":1}}", 6},
        {"[1]]", 2},
        {"[[[]]]", kLast},
        {"{\"a\":[1,{\"b\":null}],\"c\":true, \"d\" :false }", kLast},
        {" \t\n", kNone},
        {"{ \t\n\r\"a\" \t\n\r: \t\n\r1 \t\n\r, \t\n\r\"b\":2 \t\n\r}", kLast},
        {"[\"\\\" \\/ \\\\ \\b \\f \\n \\r \\t \\u00e9 \\uABCD\"]", kLast},
        {"[\"\x7f\xc3\xa9\xff\"]", kLast},
        {"[-]", kLast},
        {"[1.]", kLast},
        {"[1e+]", kLast},
        {"[-1.5E-3,2e9,0.0e0,-0]", kLast},
        {"[-.5]", kLast},
        {"[true ,false, null]", kLast},
        {"{\"a\":1,}", kNone},
        {"[1,]", kNone},
        {"[,]", kNone},
        {"{,}", kNone},
        {"[1 2]", kNone},
        {" {}", kNone},
        {"a", kNone},
        {"", kNone},
        {"\"a\"", kNone},
        {"1", kNone},
        {"{\"a\":tru}", kNone},
        {"[truex]", kNone},
        {"[nul]", kNone},
        {"[True]", kNone},
        {"[1e]", kNone},
        {"[1.5.5]", kNone},
        {"[+1]", kNone},
        {"[.5]", kNone},
        {"{\"a\"}", kNone},
        {"{\"a\" 1}", kNone},
        {"{1:2}", kNone},
        {"{a:1}", kNone},
        {"{\"a\":}", kNone},
        {"{", kNone},
        {"[", kNone},
        {"{\"a\":1", kNone},
        {"{\"a\":\"x", kNone},
        {"[\"x\\", kNone},
        {"[\"\\u12", kNone},
        {"[\"\\u00g0\"]", kNone},
        {"[\"\\x\"]", kNone},
        {"[\"\\U0041\"]", kNone},
        {"[\"a\tb\"]", kNone},
        {"[\"a\x1f\"]", kNone},
        {"[}", kNone},
        {"{]", kNone},
        {"[{]}", kNone},
        {"[{}", kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto text = HeapCopy(c.first);
        const char* end = zusdbg_FindJsonEnd(static_cast<const char*>(text.get()));
        const int position = c.second == kLast ? static_cast<int>(c.first.size()) - 1 : c.second;
        if (position == kNone) {
            EXPECT_EQ(end, nullptr);
        } else {
            EXPECT_EQ(end, text.get() + position);
        }
        EXPECT_EQ(zusdbg_FindJsonEnd(text.get()), end);  // the mutable overload agrees
    }
}

// Strings are skipped a block at a time: what ends or breaks one is found at
// every offset of a block and in the last bytes that no whole block covers.
TEST(FindJsonEnd, StringBytesAtEveryOffsetOfABlock)
{
    const struct {
        const char* inserted;
        bool valid;
    } cases[] = {
        {"\\n", true},   {"\\u00e9", true}, {"\\\"", true}, {"\x7f\xc3", true},
        {"\x01", false}, {"\x1f", false},   {"\\x", false}, {"\"x", false},
    };
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const auto& c : cases) {
                const std::string text = "[\"" + std::string(at, 'a') + c.inserted +
                                         std::string(length - at, 'a') + "\"]";
                SCOPED_TRACE(text);
                auto copy = HeapCopy(text);
                const char* end = zusdbg_FindJsonEnd(static_cast<const char*>(copy.get()));
                EXPECT_EQ(end, c.valid ? copy.get() + text.size() - 1 : nullptr);
            }
        }
    }
}

TEST(FindJsonEnd, NestingLimit)
{
    const std::size_t limit = zusdbg_kMaxJsonNesting;
    const struct {
        std::size_t depth;
        bool found;
    } cases[] = {{limit, true}, {limit + 1, false}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        std::string text;
        for (std::size_t i = 0; i < c.depth; ++i) {
            text += i % 2 == 0 ? "[" : "{\"k\":";
        }
        if (c.depth % 2 == 0) {
            text += "0";  // the innermost object needs a value
        }
        for (std::size_t i = c.depth; i > 0; --i) {
            text += (i - 1) % 2 == 0 ? "]" : "}";
        }
        auto copy = HeapCopy(text);
        const char* end = zusdbg_FindJsonEnd(static_cast<const char*>(copy.get()));
        EXPECT_EQ(end, c.found ? copy.get() + text.size() - 1 : nullptr);
    }
}

// --- growing forms ------------------------------------------------------------

struct GrowSpy {
    int calls = 0;
    static char* Fail(char*, void* context)
    {
        ++static_cast<GrowSpy*>(context)->calls;
        return nullptr;
    }
};

TEST(GrowingWrite, NullCursorFailsWithoutGrowing)
{
    GrowSpy spy;
    zusdbg_VarLineToBuffer line{};
    line.handler = {GrowSpy::Fail, &spy};
    EXPECT_EQ(zusdbg_WriteStringMember(&line, "a", "b"), nullptr);
    EXPECT_EQ(zusdbg_WriteIntMember(&line, "a", 1), nullptr);
    EXPECT_EQ(zusdbg_WriteLocation(&line, "f", 1, "c"), nullptr);
    EXPECT_EQ(spy.calls, 0);
}

TEST(GrowingWrite, WithoutOrWithFailingGrowthLeavesLineAndText)
{
    GrowSpy spy;
    const zusdbg_GrowHandler handlers[] = {{nullptr, nullptr}, {GrowSpy::Fail, &spy}};
    for (const zusdbg_GrowHandler& handler : handlers) {
        Buffer b("{}", 8);
        zusdbg_VarLineToBuffer line{};
        line.cursor = b.end();
        line.handler = handler;
        const std::string before = b.bytes();
        EXPECT_EQ(zusdbg_WriteStringMember(&line, "long", "value"), nullptr);
        EXPECT_EQ(line.cursor, b.data() + 1);
        EXPECT_EQ(b.bytes(), before);
    }
    EXPECT_EQ(spy.calls, 1);
}

bool UpTo1024Realloc(zuerr_ErrorRecord* record, uint32_t size)
{
    return size <= 1024 && zuerr_DefaultReallocJson(record, size);
}

TEST(GrowingWrite, CursorFollowsGrowthEvenWhenTheWriteFinallyFails)
{
    ScopedRecord r(UpTo1024Realloc);
    zusdbg_VarLineToBuffer line{};
    line.cursor = zuerr_SetJson(r.get(), R"({"a":1})");
    line.handler = zuerr_GrowHandler(r.get());
    const std::string tooLong(2000, 'x');

    EXPECT_EQ(zusdbg_WriteStringMember(&line, "b", tooLong.c_str()), nullptr);
    EXPECT_EQ(r.record.capacity, 1024u);
    EXPECT_EQ(line.cursor, r.record.json + 6);  // in the live buffer, not the freed one
    EXPECT_EQ(r.text(), R"({"a":1})");
    ASSERT_NE(zusdbg_WriteIntMember(&line, "b", 2), nullptr);
    EXPECT_EQ(r.text(), R"({"a":1,"b":2})");
}

TEST(GrowingWrite, LocationMembersInOrder)
{
    const std::string longFile(1500, 'f');
    const struct {
        std::string file;
        const char* component;
        std::string expected;
    } cases[] = {
        {"a.h", "horlo_wbprovider", R"({"file":"a.h","line":7,"component":"horlo_wbprovider"})"},
        {"a.h", nullptr, R"({"file":"a.h","line":7})"},
        {longFile, "c", "{\"file\":\"" + longFile + "\",\"line\":7,\"component\":\"c\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 40));
        ScopedRecord r;
        zusdbg_VarLineToBuffer line{};
        line.cursor = zuerr_Reserve(r.get(), 2);
        line.handler = zuerr_GrowHandler(r.get());
        char* end = zusdbg_WriteLocation(&line, c.file.c_str(), 7, c.component);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end, line.cursor);
        EXPECT_EQ(r.text(), c.expected);
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
    }
}

}  // namespace
