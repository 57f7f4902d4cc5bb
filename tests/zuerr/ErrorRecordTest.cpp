/*
 * Tests an error record that pairs a code with a JSON text, the text living in a buffer supplied
 * by the record's own buffer function. Setting or reserving text yields a cursor to the closing
 * bracket, each append writes in front of it and returns the new one, and null means failure.
 * Capacities start at 512 and double, and two bytes of each buffer are kept for the NUL and a
 * final 'J'. Small replacement buffer functions make growth fail, stop it at one size or log the
 * requests. For errors and merges, the return value says whether the code was taken, and a
 * separate ok flag says whether the text could be stored.
 */
#include "zuerr/ErrorRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "JsonTestSupport.h"

namespace {

using zuerr_test::HoldsBufferInvariant;
using zuerr_test::ParseWritten;
using zuerr_test::ScopedRecord;

// Frees like the default function but never allocates.
bool RefusingRealloc(zuerr_ErrorRecord* record, uint32_t size)
{
    // Size 0 is the request to free and must still reach the default function. For other sizes the
    // record is not touched.
    return size == 0 && zuerr_DefaultReallocJson(record, 0);
}

// The default function, capped at one 512-byte buffer.
bool FirstBufferOnlyRealloc(zuerr_ErrorRecord* record, uint32_t size)
{
    // 512 itself is allowed and 513 is not. Size 0 passes too, so a record using this function can
    // still be freed.
    return size <= 512 && zuerr_DefaultReallocJson(record, size);
}

// The default function under another address, so records using it do not
// share buffers with default records.
bool ForwardingRealloc(zuerr_ErrorRecord* record, uint32_t size)
{
    return zuerr_DefaultReallocJson(record, size);
}

// Records each request and refuses it.
std::vector<uint32_t> g_requests;
// The log is shared by several tests, so each use clears it first. Refusing without touching the
// record lets tests claim capacities that were never allocated.
bool RecordingRealloc(zuerr_ErrorRecord*, uint32_t size)
{
    g_requests.push_back(size);
    return false;
}

// Takes the full capacity, including zeros and the final byte, so a before and after comparison
// also catches writes behind the text. It is called only on records that have a buffer.
std::string BufferBytes(const zuerr_ErrorRecord& record)
{
    return std::string(record.json, record.capacity);
}

// Uses EXPECT because ASSERT needs a void function. After a failure the null cursor is returned
// and the test goes on.
char* SetText(ScopedRecord& r, const char* text)
{
    char* cursor = zuerr_SetJson(r.get(), text);
    EXPECT_NE(cursor, nullptr) << text;
    return cursor;
}

// --- zuerr_DefaultReallocJson -------------------------------------------

struct SizeCase {
    uint32_t request;
    bool ok;
    // Stays 0 for a refused request, since the record starts without a buffer.
    uint32_t capacity;
};

// The capacity is the smallest power of two from 512 up that holds the request: 513 gives 1024,
// and 70000 lies above 65536 and gives 131072. Refused requests leave the record without a buffer.
TEST(DefaultReallocJson, RoundsRequestsUpAndRefusesBit31)
{
    const SizeCase cases[] = {
        {1, true, 512},        {4, true, 512},          {512, true, 512},
        {513, true, 1024},     {1024, true, 1024},      {1025, true, 2048},
        {70000, true, 131072}, {0x80000000u, false, 0}, {0xFFFFFFFFu, false, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.request);
        ScopedRecord r;
        EXPECT_EQ(zuerr_DefaultReallocJson(r.get(), c.request), c.ok);
        EXPECT_EQ(r.record.capacity, c.capacity);
        if (c.ok) {
            // A new buffer is not blank: it already holds an empty object, so there is a closing
            // bracket to write in front of.
            EXPECT_STREQ(r.record.json, "{}");
            EXPECT_TRUE(HoldsBufferInvariant(r.record));
        } else {
            EXPECT_EQ(r.record.json, nullptr);
        }
    }
}

TEST(DefaultReallocJson, GrowsKeepingTextAndIgnoresSmallerOrRefusedRequests)
{
    ScopedRecord r;
    SetText(r, R"({"a":"b"})");
    const char* first = r.record.json;

    // A request that the present capacity covers succeeds without moving the buffer, so pointers
    // into it stay good.
    EXPECT_TRUE(zuerr_DefaultReallocJson(r.get(), 300));
    EXPECT_EQ(r.record.json, first);
    EXPECT_FALSE(zuerr_DefaultReallocJson(r.get(), 0x80000000u));
    EXPECT_EQ(r.record.json, first);
    EXPECT_EQ(r.record.capacity, 512u);

    // 600 exceeds 512 and doubles the buffer. The text comes along, but first may no longer point
    // at it and is not used again.
    ASSERT_TRUE(zuerr_DefaultReallocJson(r.get(), 600));
    EXPECT_EQ(r.record.capacity, 1024u);
    EXPECT_STREQ(r.record.json, R"({"a":"b"})");
    EXPECT_TRUE(HoldsBufferInvariant(r.record));

    // Size 0 frees the buffer and resets both fields, which counts as success.
    EXPECT_TRUE(zuerr_DefaultReallocJson(r.get(), 0));
    EXPECT_EQ(r.record.json, nullptr);
    EXPECT_EQ(r.record.capacity, 0u);
}

// --- zuerr_SetJson ------------------------------------------------------

TEST(SetJson, NullOnEmptyRecordGivesFirstBufferWithBraces)
{
    ScopedRecord r;
    char* cursor = zuerr_SetJson(r.get(), nullptr);
    ASSERT_NE(r.record.json, nullptr);
    EXPECT_EQ(cursor, r.record.json + 1);
    EXPECT_EQ(r.record.capacity, 512u);
    // The length is given so that the NUL after the braces is compared as well.
    EXPECT_EQ(std::string(r.record.json, 3), std::string("{}\0", 3));
    // Bytes 3 to 510 are zero, 508 in number, and the mark sits at 511, the last byte of the
    // buffer.
    EXPECT_EQ(BufferBytes(r.record).substr(3, 508), std::string(508, '\0'));
    EXPECT_EQ(r.record.json[511], 'J');
}

TEST(SetJson, SizesTheBufferForTheText)
{
    const std::string fits =
        "{\"a\":\"" + std::string(510 - 8, 'x') + "\"}";  // 510 bytes: NUL and 'J' fill 512
    // One byte more: 511 plus the NUL and the 'J' is 513, which forces the next size.
    const std::string over = "{\"a\":\"" + std::string(511 - 8, 'x') + "\"}";
    const struct {
        std::string text;
        uint32_t capacity;
    } cases[] = {{"[1,2]", 512}, {fits, 512}, {over, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        ScopedRecord r;
        char* cursor = zuerr_SetJson(r.get(), c.text.c_str());
        EXPECT_EQ(cursor, r.record.json + c.text.size() - 1);
        EXPECT_EQ(r.record.capacity, c.capacity);
        EXPECT_EQ(r.text(), c.text);
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
    }
}

TEST(SetJson, RefusesTextsThatAreNotOneContainerAndKeepsTheBuffer)
{
    // Each would hand out a cursor that is not at a closing bracket with its
    // opening bracket before it, which the writer cannot work with.
    const char* const texts[] = {"", "}", "x", "{", " {}", "{} ", "{}{}", "{\"a\":}"};
    // The last text has matching outer brackets and is wrong only inside, so looking at its first
    // and last characters would not be enough to refuse it.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ScopedRecord r;
        SetText(r, R"({"a":1})");
        // All bytes of the buffer must survive, which means a text has to be checked before any of
        // it is copied.
        const std::string before = BufferBytes(r.record);
        EXPECT_EQ(zuerr_SetJson(r.get(), text), nullptr);
        EXPECT_EQ(BufferBytes(r.record), before);
    }
}

TEST(SetJson, AcceptsItsOwnText)
{
    ScopedRecord r;
    SetText(r, R"({"a":[1,2]})");
    // Source and destination are the same memory here. The text has 11 bytes, so the closing brace
    // is at index 10.
    EXPECT_EQ(zuerr_SetJson(r.get(), r.record.json), r.record.json + 10);
    EXPECT_STREQ(r.record.json, R"({"a":[1,2]})");
}

TEST(SetJson, FailsWhenTheBufferCannotGrow)
{
    ScopedRecord r(FirstBufferOnlyRealloc);
    SetText(r, "{}");
    // 604 bytes of text plus two reserved ones need more than the single 512-byte buffer this
    // function grants.
    const std::string longText = "[\"" + std::string(600, 'x') + "\"]";
    EXPECT_EQ(zuerr_SetJson(r.get(), longText.c_str()), nullptr);
    EXPECT_STREQ(r.record.json, "{}");
    EXPECT_EQ(r.record.capacity, 512u);
}

// --- zuerr_Reserve ------------------------------------------------------

TEST(Reserve, AllocatesFirstBufferAndReturnsClosingBracket)
{
    // In these rows the size asked for is extra + 2: 510 comes to 512 and still gets the first
    // buffer, while 511 comes to 513 and gets 1024.
    const struct {
        uint32_t extra;
        uint32_t capacity;
    } cases[] = {{0, 512}, {2, 512}, {510, 512}, {511, 1024}, {600, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        ScopedRecord r;
        char* cursor = zuerr_Reserve(r.get(), c.extra);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor, r.record.json + 1);
        EXPECT_EQ(r.record.capacity, c.capacity);
    }
}

TEST(Reserve, RefusesOversizedRequestsWithoutAskingTheBufferFunction)
{
    // Adding 2 to these would give 0x80000000, then 0 and 1 after wrapping. A wrapped 0 would read
    // as a request to free, so all three must be turned down before the buffer function is called.
    for (uint32_t extra : {0x7FFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        g_requests.clear();
        zuerr_ErrorRecord r{0, 0, RecordingRealloc, nullptr};
        EXPECT_EQ(zuerr_Reserve(&r, extra), nullptr) << extra;
        EXPECT_TRUE(g_requests.empty()) << extra;
    }
    g_requests.clear();
    zuerr_ErrorRecord r{0, 0, RecordingRealloc, nullptr};
    // The largest extra that is passed on: plus 2 it is 0x7FFFFFFF, just below bit 31. The null
    // result comes from the refusing function, and the logged request shows that the call got that
    // far.
    EXPECT_EQ(zuerr_Reserve(&r, 0x7FFFFFFDu), nullptr);
    EXPECT_EQ(g_requests, std::vector<uint32_t>{0x7FFFFFFFu});
}

TEST(Reserve, FailsOnInvalidTextInTheBuffer)
{
    ScopedRecord r;
    SetText(r, R"({"a":1})");
    // The text keeps its length and its last brace, so only reading it through reveals the error.
    r.record.json[5] = '}';  // {"a":}}
    // Two bytes would fit easily, but without a valid text there is no closing bracket to return.
    EXPECT_EQ(zuerr_Reserve(r.get(), 2), nullptr);
}

// --- zuerr_Grow ---------------------------------------------------------

TEST(Grow, AsksForTwiceTheCapacityIn32BitArithmetic)
{
    char text[] = "{}";
    // The logged size is 2 * C - 2, so 512 asks for 1022, which the default function would round
    // up to 1024. For a capacity of 0 and of 2^31 alike, 2 * C - 4 wraps to 0xFFFFFFFC.
    const struct {
        uint32_t capacity;
        bool hasBuffer;
        std::vector<uint32_t> requests;
    } cases[] = {
        {0, false, {}},  // no buffer: 2*0-4 wraps and is refused
        {512, true, {1022}},
        {1024, true, {2046}},
        {0x40000000u, true, {0x7FFFFFFEu}},  // the last growth: to 2^31
        {0x80000000u, true, {}},             // 2*2^31-4 wraps and is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        g_requests.clear();
        // The capacity is claimed, not allocated: the refusing function
        // keeps anything from touching the buffer behind it.
        zuerr_ErrorRecord r{0, c.capacity, RecordingRealloc, c.hasBuffer ? text : nullptr};
        EXPECT_EQ(zuerr_Grow(&r, c.hasBuffer ? text + 1 : nullptr), nullptr);
        EXPECT_EQ(g_requests, c.requests);
    }
}

TEST(Grow, DoublesTheBufferAndRelocatesTheCursor)
{
    ScopedRecord r;
    SetText(r, R"({"a":"b"})");
    // Index 8 is the closing brace of the nine-byte text.
    char* cursor = r.record.json + 8;
    for (uint32_t expected : {1024u, 2048u, 4096u}) {
        // The buffer may move, so the old cursor is replaced by the returned one, which keeps its
        // offset from the start.
        cursor = zuerr_Grow(r.get(), cursor);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(r.record.capacity, expected);
        EXPECT_EQ(cursor, r.record.json + 8);
        EXPECT_STREQ(r.record.json, R"({"a":"b"})");
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
    }
}

// --- zuerr_SetCode ------------------------------------------------------

TEST(SetCode, TakesFirstCodesAndEscalationsOnly)
{
    // A code is taken in two cases: the record holds 0 and the new code is not 0, or it holds a
    // positive code and the new one is negative. A negative code is final, even against another
    // negative one.
    const struct {
        int32_t current;
        int32_t proposed;
        bool taken;
    } cases[] = {
        {0, 0, false},  {0, 5, true},   {0, -1, true},   {5, -1, true},
        {5, 6, false},  {5, 5, false},  {5, 0, false},   {-1, -2, false},
        {-1, 0, false}, {-1, 5, false}, {-1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.proposed));
        ScopedRecord r;
        r.record.code = c.current;
        SetText(r, R"({"a":1})");
        EXPECT_EQ(zuerr_SetCode(r.get(), c.proposed), c.taken);
        EXPECT_EQ(r.record.code, c.taken ? c.proposed : c.current);
        // Taking a code empties the text to {}, since the old members described the previous code.
        // A refused code leaves them in place.
        EXPECT_EQ(r.text(), c.taken ? "{}" : R"({"a":1})");
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
    }
}

TEST(SetCode, TakenCodeAllocatesNothing)
{
    ScopedRecord r;
    EXPECT_TRUE(zuerr_SetCode(r.get(), -3));
    // Without a buffer there is no text to empty, so nothing is requested.
    EXPECT_EQ(r.record.json, nullptr);
}

// --- zuerr_Merge --------------------------------------------------------

TEST(Merge, SameBufferFunctionMovesTheBuffer)
{
    ScopedRecord destination;
    SetText(destination, R"({"old":1})");
    ScopedRecord source;
    source.record.code = -52004;
    SetText(source, R"({"new":2})");
    // Kept to show by address that the very same buffer ends up in the destination.
    const char* buffer = source.record.json;
    // Starts as the opposite of the expected value, so the check also proves that the call wrote
    // it.
    bool ok = false;

    EXPECT_TRUE(zuerr_Merge(destination.get(), source.get(), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(destination.record.code, -52004);
    EXPECT_EQ(destination.record.json, buffer);
    EXPECT_EQ(destination.record.capacity, 512u);
    EXPECT_STREQ(destination.record.json, R"({"new":2})");
    // The source must let go of the buffer, or both records would own and free it. Its code stays.
    EXPECT_EQ(source.record.json, nullptr);
    EXPECT_EQ(source.record.capacity, 0u);
    EXPECT_EQ(source.record.code, -52004);
}

TEST(Merge, SourceWithoutBufferLeavesDestinationWithout)
{
    ScopedRecord destination;
    SetText(destination, R"({"old":1})");
    ScopedRecord source;
    source.record.code = 7;
    EXPECT_TRUE(zuerr_Merge(destination.get(), source.get(), nullptr));
    EXPECT_EQ(destination.record.code, 7);
    // The old text must not remain under the new code, so the destination ends without a buffer,
    // just like the source.
    EXPECT_EQ(destination.record.json, nullptr);
    EXPECT_EQ(destination.record.capacity, 0u);
}

TEST(Merge, RefusedCodeChangesNeitherRecord)
{
    ScopedRecord destination;
    destination.record.code = -1;
    SetText(destination, R"({"old":1})");
    ScopedRecord source;
    source.record.code = -2;
    SetText(source, R"({"new":2})");
    const std::string destinationBefore = BufferBytes(destination.record);
    const char* sourceBuffer = source.record.json;
    bool ok = false;

    // The destination already has a negative code, so -2 is refused. That is no failure, which is
    // why ok is still true, and the source keeps its buffer.
    EXPECT_FALSE(zuerr_Merge(destination.get(), source.get(), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(destination.record.code, -1);
    EXPECT_EQ(BufferBytes(destination.record), destinationBefore);
    EXPECT_EQ(source.record.json, sourceBuffer);
}

TEST(Merge, OtherBufferFunctionCopiesTheText)
{
    ScopedRecord destination;
    // Merge moves a buffer only if both records use the same function, because the owner's
    // function must also be the one to free it. With a different one the text is copied.
    ScopedRecord source(ForwardingRealloc);
    source.record.code = -9;
    SetText(source, R"({"k":"v"})");
    bool ok = false;

    EXPECT_TRUE(zuerr_Merge(destination.get(), source.get(), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(destination.record.code, -9);
    EXPECT_STREQ(destination.record.json, R"({"k":"v"})");
    EXPECT_NE(destination.record.json, source.record.json);
    EXPECT_STREQ(source.record.json, R"({"k":"v"})");
}

TEST(Merge, FailedCopyIsReportedThroughOk)
{
    ScopedRecord destination(RefusingRealloc);
    ScopedRecord source;
    source.record.code = -9;
    SetText(source, R"({"k":"v"})");
    bool ok = true;

    // The code is taken even though its text is lost: losing the details must not hide the error.
    // Only ok tells the caller.
    EXPECT_TRUE(zuerr_Merge(destination.get(), source.get(), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(destination.record.code, -9);
    EXPECT_EQ(destination.record.json, nullptr);
}

// --- zuerr_SetError and the appends ---------------------------------------

TEST(SetError, WritesConstantThenLocation)
{
    const struct {
        const char* component;
        const char* expected;
    } cases[] = {
        {"C", R"({"error_constant":"E","file":"F","line":55,"component":"C"})"},
        {nullptr, R"({"error_constant":"E","file":"F","line":55})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedRecord r;
        // The site lists file, line, component and constant, while the JSON puts the constant
        // first.
        const zuerr_ErrorSite site{"F", 55, c.component, "E"};
        bool ok = false;
        EXPECT_TRUE(zuerr_SetError(r.get(), -52004, &site, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.record.code, -52004);
        EXPECT_EQ(r.text(), c.expected);
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
    }
}

TEST(SetError, SecondErrorIsRefusedAndChangesNothing)
{
    ScopedRecord r;
    const zuerr_ErrorSite site{"F", 55, "C", "E"};
    ASSERT_TRUE(zuerr_SetError(r.get(), -52004, &site, nullptr));
    const std::string before = BufferBytes(r.record);
    const zuerr_ErrorSite other{"G", 66, nullptr, "X"};
    bool ok = false;

    // -52004 is negative and so final. The refused error must leave the first one's location
    // untouched, and ok stays true because no write failed.
    EXPECT_FALSE(zuerr_SetError(r.get(), -1, &other, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.record.code, -52004);
    EXPECT_EQ(BufferBytes(r.record), before);
}

TEST(SetError, LongPathGrowsTheBuffer)
{
    // Longer than a whole first buffer, so the file member cannot be written without growing,
    // while 1024 bytes hold the complete text.
    const std::string file(600, 'p');
    ScopedRecord r;
    const zuerr_ErrorSite site{file.c_str(), 7, "horlo_wbprovider", "zuapalerr_dynamicCastFailed"};
    bool ok = false;
    EXPECT_TRUE(zuerr_SetError(r.get(), -52004, &site, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.record.capacity, 1024u);
    const auto parsed = ParseWritten(r.record.json);
    EXPECT_EQ(parsed.at("file"), file);
    EXPECT_EQ(parsed.at("line"), 7);
    EXPECT_TRUE(HoldsBufferInvariant(r.record));
}

TEST(SetError, FailuresAreReportedThroughOkAndKeepWrittenMembers)
{
    const std::string file(600, 'p');
    // The first row never gets a buffer, so only the code is stored. In the second the constant
    // fits in 512 bytes and the 600-byte file name does not. The text then stays valid JSON with
    // one member, and the line and component are not added after the gap.
    const struct {
        zuerr_ReallocJsonFn realloc;
        const char* text;  // null: no buffer
    } cases[] = {
        {RefusingRealloc, nullptr},
        {FirstBufferOnlyRealloc, R"({"error_constant":"E"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "no buffer");
        ScopedRecord r(c.realloc);
        const zuerr_ErrorSite site{file.c_str(), 7, "C", "E"};
        bool ok = true;
        EXPECT_TRUE(zuerr_SetError(r.get(), -3, &site, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.record.code, -3);
        if (c.text == nullptr) {
            EXPECT_EQ(r.record.json, nullptr);
        } else {
            EXPECT_EQ(r.text(), c.text);
            EXPECT_TRUE(HoldsBufferInvariant(r.record));
        }
    }
}

TEST(AppendLocation, NullCursorFails)
{
    ScopedRecord r;
    const zuerr_ErrorSite site{"F", 1, nullptr, "E"};
    // A null cursor passes through as null, so a chain of appends can be checked once at its end.
    EXPECT_EQ(zuerr_AppendLocation(r.get(), nullptr, &site), nullptr);
    EXPECT_EQ(r.record.json, nullptr);
}

// A member of n bytes (comma included) fits in place exactly when
// L + n + 2 <= C; one byte more doubles the buffer.
TEST(AppendString, FitsInPlaceUpToTheLastFreeByte)
{
    const struct {
        const char* start;
        std::size_t valueLength;
        uint32_t capacity;
    } cases[] = {
        // "a":"v..." is valueLength + 6 bytes; {} leaves 508 free.
        {"{}", 502, 512},
        {"{}", 503, 1024},
        // After {"x":1} (7 bytes) 503 are free, one of them for the comma.
        {R"({"x":1})", 496, 512},
        {R"({"x":1})", 497, 1024},
    };
    // For {} with 502 characters the member has 508 bytes, and 2 + 508 + 2 = 512 just fits. With
    // 503 the sum is 513 and the buffer must double.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + std::to_string(c.valueLength));
        ScopedRecord r;
        char* cursor = SetText(r, c.start);
        const std::string value(c.valueLength, 'v');
        const bool fitsInPlace = c.capacity == 512;
        const std::string before = BufferBytes(r.record);

        // The bare writer gets no record and so cannot grow the buffer. Its null result means the
        // member did not fit.
        char* inPlace = zusdbg_WriteStringMember(cursor, "a", value.c_str());
        EXPECT_EQ(inPlace != nullptr, fitsInPlace);
        if (!fitsInPlace) {
            EXPECT_EQ(BufferBytes(r.record), before);
            // The same cursor can be used again because the failed write changed no byte.
            cursor = zuerr_AppendString(r.get(), cursor, "a", value.c_str());
            ASSERT_NE(cursor, nullptr);
        }
        EXPECT_EQ(r.record.capacity, c.capacity);
        EXPECT_TRUE(HoldsBufferInvariant(r.record));
        const auto parsed = ParseWritten(r.record.json);
        EXPECT_EQ(parsed.at("a"), value);
    }
}

// Appending to the record through several doublings, with plain and escaped
// values: after every member the buffer is the smallest doubling of 512
// bytes that holds the text, the cursor is its closing brace, and the text
// parses back to the members written.
TEST(AppendString, GrowsByDoublingAsMembersArrive)
{
    ScopedRecord r;
    char* cursor = SetText(r, "{}");
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < 300; ++i) {
        // Lengths run from 0 to 69, so empty values are covered and the buffer fills in uneven
        // steps.
        std::string value(i % 70, static_cast<char>('a' + i % 26));
        if (i % 5 == 0 && !value.empty()) {
            // Puts in a quote, backslash, tab or 0x01, each of which must be escaped, so the
            // written text is longer than the value.
            value[value.size() / 3] = "\"\\\t\x01\x7f"[i % 5 + i % 4];
        }
        const std::string name = "m" + std::to_string(i);
        SCOPED_TRACE(name);
        cursor = zuerr_AppendString(r.get(), cursor, name.c_str(), value.c_str());
        ASSERT_NE(cursor, nullptr);
        expected[name] = value;
        const std::size_t length = std::strlen(r.record.json);
        uint32_t capacity = 512;
        // The two extra bytes are for the NUL and the 'J'. The length comes from the written text
        // and therefore includes the escapes.
        while (capacity < length + 2) {
            capacity *= 2;
        }
        ASSERT_EQ(r.record.capacity, capacity);
        ASSERT_EQ(cursor, r.record.json + length - 1);
    }
    // Five doublings of 512, which makes sure the loop really exercised growth.
    EXPECT_GE(r.record.capacity, 16384u);
    EXPECT_TRUE(HoldsBufferInvariant(r.record));
    // ordered_json compares members in sequence, so this checks their order as well as their
    // values.
    EXPECT_EQ(ParseWritten(r.record.json), expected);
}

}  // namespace
