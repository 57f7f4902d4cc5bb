/*
 * Tests writing members into a JSON text held in a fixed buffer: the text, its NUL, zero bytes as
 * free room, and a final J that ends the room. A writer takes a cursor at a closing bracket,
 * inserts in front of it and returns the bracket's new place for the next write. The plain forms
 * refuse when the room is too small; the forms that take a line ask its handler for a larger
 * buffer and keep the line's cursor in it. The slot opening, buffer set-up and end scan beneath
 * them are also tested alone.
 */
#include "zuerr/VarLine.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    // The size must cover the text plus two bytes, for the NUL and the sentinel. GoogleTest's
    // ASSERT macros cannot be used in a constructor, so a failed set-up is reported but does not
    // stop the test.
    Buffer(const char* text, std::size_t size)
        : bytes_(size)
    {
        EXPECT_NE(zusdbg_InitBuffer(bytes_.data(), size, text), nullptr) << text;
    }
    char* data() { return bytes_.data(); }
    // Scans again from the start of the text, so it gives the outer closing bracket independently
    // of any cursor a writer returned.
    char* end() { return zusdbg_FindJsonEnd(bytes_.data()); }
    std::string text() const { return bytes_.data(); }
    // Takes in the free room and sentinel as well as the text, so comparing it before and after a
    // refused write also reveals stray bytes behind the NUL.
    std::string bytes() const { return std::string(bytes_.begin(), bytes_.end()); }
    ::testing::AssertionResult invariant() const
    {
        // The temporary record only borrows the vector's bytes, and the check only reads them,
        // which is why the const_cast does no harm here.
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
    // Each returned cursor feeds the next write, so a chain of members needs no new scan of the
    // text.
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
    // The comma depends on the last byte before the cursor that is not whitespace: none after an
    // opening bracket, one after anything else. In {"x":{}} that byte is the inner closing
    // bracket, so a comma is written. The whitespace itself stays where it was. A null name writes
    // the bare value, as an array needs.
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
    // INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in int32_t, so it cannot
    // be negated in that type before its digits are made.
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
    // The integer form needs 11 bytes here, ten for "b":123456 and one for the comma, against the
    // same 7 free.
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
        // One byte more than the escape needs. It must keep its #, which shows that zusdbg_Escape
        // adds no NUL and leaves termination to its caller.
        std::string out(c.second.size() + 1, '#');
        char* end = zusdbg_Escape(out.data(), c.first.c_str());
        EXPECT_EQ(end, out.data() + c.second.size());
        EXPECT_EQ(out, c.second + "#");  // nothing written past the escape
    }
}

TEST(Escape, MixedValueInAMember)
{
    Buffer b("{}", 64);
    // The seven raw bytes take 2+2+2+6+6+1+1 = 20 bytes once escaped.
    ASSERT_NE(zusdbg_WriteStringMember(b.end(), "v", "\"\\\t\x01\x7f/\xc3"), nullptr);
    EXPECT_EQ(b.text(), "{\"v\":\"\\\"\\\\\\t\\u0001\\u007f/\xc3\"}");
}

// A member written inside an inner container moves the tail after it, short
// or long, and fits with exactly the room it needs; one whose escapes, not
// its plain bytes, overflow the room is refused.
TEST(WriteMember, InnerMemberMovesTheTailAndFitsExactly)
{
    // Longer than any member written below, so the old and new places of the moved tail overlap.
    // The extra bracket at its end lies outside the JSON value, yet must move with everything else
    // up to the NUL.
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
            // The two extra bytes are the NUL and the sentinel. For the short tail and "plain",
            // the text has 8 bytes and the member 11, so a buffer of 21 leaves exactly 11 free. No
            // comma is needed because the inner object is empty.
            Buffer fits(start.c_str(), start.size() + room + 2);
            // In {"o":{}} the inner closing bracket is at offset 6.
            char* inner = fits.data() + 6;
            ASSERT_EQ(*inner, '}');
            EXPECT_EQ(zusdbg_WriteStringMember(inner, "k", v.value), inner + member.size());
            EXPECT_EQ(fits.text(), expected);
            EXPECT_TRUE(fits.invariant());

            // For the two control bytes the written member has 18 bytes and 17 are free. Counted
            // unescaped it would be 8 and seem to fit, so the room must be measured after
            // escaping.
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
    // The null text has to start the record as an empty object, since the parse at the end expects
    // nothing but the members written below.
    line.cursor = zuerr_SetJson(r.get(), nullptr);
    line.handler = zuerr_GrowHandler(r.get());
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    for (int round = 0; round < 4; ++round) {  // enough rounds to grow past 512
        // The suffix keeps names distinct between rounds; a repeated name would replace the
        // earlier entry in expected and hide a lost member.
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
    // Shows that growth took place, as otherwise the checks below would say nothing about text
    // carried over to a larger buffer.
    EXPECT_GT(r.record.capacity, 512u);
    EXPECT_TRUE(HoldsBufferInvariant(r.record));
    // A fresh scan must land on the cursor that was carried through all the writes and growths.
    EXPECT_EQ(zusdbg_FindJsonEnd(r.record.json), line.cursor);
    EXPECT_EQ(ParseWritten(r.record.json), expected);  // ordered: member order counts
}

// --- the free-room scan -------------------------------------------------------

// A stray byte in the free room ends it as the sentinel does: nothing that
// is not free is written over.
TEST(OpenMemberSlot, RoomEndsAtTheSentinelOrAStrayByte)
{
    for (const char stop : {'J', 'x'}) {
        SCOPED_TRACE(stop);
        // Zeros follow the stop, as if the buffer were part of a larger block.
        char block[16] = {};
        // The text and its NUL fill offsets 0 to 2 and the stop byte is at 6, which leaves offsets
        // 3, 4 and 5 as free room: three bytes fit, four do not.
        std::memcpy(block, "{}", 3);
        block[6] = stop;
        block[15] = 'J';
        const std::string before(block, sizeof block);
        EXPECT_EQ(zusdbg_OpenMemberSlot(block + 1, 4), nullptr);
        EXPECT_EQ(std::string(block, sizeof block), before);
        // Runs on the same block after the refusal. The bracket moves from offset 1 to 4 and the
        // NUL to 5, and the returned slot is the three-byte gap starting at offset 1.
        EXPECT_EQ(zusdbg_OpenMemberSlot(block + 1, 3), block + 1);
        EXPECT_EQ(block[4], '}');
        EXPECT_EQ(block[5], '\0');
        EXPECT_EQ(std::string(block + 6, 10), before.substr(6));
    }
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
    // Adding one for the comma would wrap SIZE_MAX to 0, and a request for 0 bytes would look as
    // if it fits.
    EXPECT_EQ(zusdbg_OpenMemberSlot(b.end(), SIZE_MAX), nullptr);
    EXPECT_EQ(zusdbg_OpenMemberSlot(b.end(), 7), nullptr);  // 7 free, 8 with the comma
    EXPECT_EQ(b.bytes(), before);
    // With the comma all 7 free bytes are used: the comma takes the bracket's old place at 6, the
    // slot covers 7 to 12, and the bracket lands at 13, followed by the NUL and the sentinel.
    char* slot = zusdbg_OpenMemberSlot(b.end(), 6);
    EXPECT_EQ(slot, b.data() + 7);
    EXPECT_EQ(b.data()[6], ',');
    EXPECT_EQ(b.data()[13], '}');
}

// --- zusdbg_InitBuffer ------------------------------------------------------

TEST(InitBuffer, CopiesZeroFillsAndMarks)
{
    // The smallest accepted size is the text length plus 2, so {} fits in 4 bytes but not in 3. An
    // empty text is refused at any size tried, having no last character to return.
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
            // A refused call must not have written even part of the text.
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(c.size + 1, '#'));
            continue;
        }
        // The result points at the text's last character, which for a JSON container is the cursor
        // that the first write needs.
        EXPECT_EQ(last, buffer.data() + length - 1);
        // For {} in 9 bytes this gives 2 bytes of text, 6 zeros with the NUL first among them, the
        // J at index 8 and the untouched guard at index 9.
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
    // The scan looks for the end of a container and is not a full validator: numbers such as 01, -
    // and 1e+ pass, and whatever follows the closing bracket is ignored, so {"a":1}} ends at 6.
    // Structure, strings and literals are held to JSON's rules, form feed and vertical tab are not
    // whitespace, and the text must start with its bracket.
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
        {"[1,\f2]", kNone},
        {"[\v]", kNone},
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
        // The cast selects the const overload, since get() returns a mutable pointer.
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
            // Arrays and objects alternate from the outside in, so both kinds count towards the
            // limit: depth 2 gives [{"k":0}] and depth 3 gives [{"k":[]}].
            text += i % 2 == 0 ? "[" : "{\"k\":";
        }
        if (c.depth % 2 == 0) {
            text += "0";  // the innermost object needs a value
        }
        // Closes from the innermost level outwards, where i - 1 is the level's index in the
        // opening loop.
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
    // Counts requests for growth through the context pointer and turns each one down by returning
    // null.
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
    // The handler is set although the cursor is null, so a write that asked for room before
    // checking its cursor would show up in the count.
    line.handler = {GrowSpy::Fail, &spy};
    EXPECT_EQ(zusdbg_WriteStringMember(&line, "a", "b"), nullptr);
    EXPECT_EQ(zusdbg_WriteIntMember(&line, "a", 1), nullptr);
    EXPECT_EQ(zusdbg_WriteLocation(&line, "f", 1, "c"), nullptr);
    EXPECT_EQ(spy.calls, 0);
}

TEST(GrowingWrite, WithoutOrWithFailingGrowthLeavesLineAndText)
{
    GrowSpy spy;
    // A handler without a function means that the line cannot grow. The second one can be asked
    // but fails, and both must end alike.
    const zusdbg_GrowHandler handlers[] = {{nullptr, nullptr}, {GrowSpy::Fail, &spy}};
    for (const zusdbg_GrowHandler& handler : handlers) {
        Buffer b("{}", 8);
        zusdbg_VarLineToBuffer line{};
        line.cursor = b.end();
        line.handler = handler;
        const std::string before = b.bytes();
        // The member needs 14 bytes, while {} in a buffer of 8 leaves 4 free.
        EXPECT_EQ(zusdbg_WriteStringMember(&line, "long", "value"), nullptr);
        EXPECT_EQ(line.cursor, b.data() + 1);
        EXPECT_EQ(b.bytes(), before);
    }
    // Only the second handler can be called, and one failed request ends the write without another
    // try.
    EXPECT_EQ(spy.calls, 1);
}

bool UpTo1024Realloc(zuerr_ErrorRecord* record, uint32_t size)
{
    // Sizes above 1024 are refused before the default function is reached, so the record keeps its
    // current buffer.
    return size <= 1024 && zuerr_DefaultReallocJson(record, size);
}

TEST(GrowingWrite, CursorFollowsGrowthEvenWhenTheWriteFinallyFails)
{
    ScopedRecord r(UpTo1024Realloc);
    zusdbg_VarLineToBuffer line{};
    line.cursor = zuerr_SetJson(r.get(), R"({"a":1})");
    line.handler = zuerr_GrowHandler(r.get());
    // With its name, quotes and comma this member takes 2007 bytes. Growth to 1024 succeeds but is
    // not enough, and the next request is refused, so the write fails after the buffer has already
    // been replaced.
    const std::string tooLong(2000, 'x');

    EXPECT_EQ(zusdbg_WriteStringMember(&line, "b", tooLong.c_str()), nullptr);
    EXPECT_EQ(r.record.capacity, 1024u);
    EXPECT_EQ(line.cursor, r.record.json + 6);  // in the live buffer, not the freed one
    EXPECT_EQ(r.text(), R"({"a":1})");
    // A short member then goes in through the same line, which shows that the failed write left it
    // usable.
    ASSERT_NE(zusdbg_WriteIntMember(&line, "b", 2), nullptr);
    EXPECT_EQ(r.text(), R"({"a":1,"b":2})");
}

TEST(GrowingWrite, LocationMembersInOrder)
{
    // Long enough to force growth within the first of the three members, so the later ones depend
    // on the moved cursor.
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
        // Reserving on a record without text must give a cursor inside an empty object, which the
        // expected texts build on.
        line.cursor = zuerr_Reserve(r.get(), 2);
        line.handler = zuerr_GrowHandler(r.get());
        char* end = zusdbg_WriteLocation(&line, c.file.c_str(), 7, c.component);
        ASSERT_NE(end, nullptr);
        // The end is reported twice, as the result and in the line, and both must name the same
        // bracket so that further members can follow.
        EXPECT_EQ(end, line.cursor);
        EXPECT_EQ(r.text(), c.expected);
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
    }
}

}  // namespace
