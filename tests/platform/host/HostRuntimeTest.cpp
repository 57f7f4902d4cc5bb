// The stand-in host runtime, through the seven host functions and the control
// interface: what the plug-in and wbhost rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host/runtime/HostControl.h"

namespace {

using Bytes = std::basic_string<unsigned char>;

// Drives the host functions directly and checks their effects through the control interface: the
// handle ledger, the variants' attributes, call counts and injected faults. Most tests make
// strings, convert them, attach them to array slots and read the slots back as Attr values. All of
// this shares one host state, which the fixture resets around every test. Attribute names are
// passed as a length byte followed by the characters, so AttrName("id") yields 2, 'i', 'd', and
// one byte limits the length to 255.
Bytes AttrName(std::string_view name)
{
    Bytes bytes(1, static_cast<unsigned char>(name.size()));
    bytes.append(name.begin(), name.end());
    return bytes;
}

const Bytes kN = AttrName("n");
const Bytes kF = AttrName("f");

// Goes by the stored count, so embedded NULs survive. The count must not be negative: -1 would
// turn into a huge size.
std::string Text(HostStrHandle handle)
{
    return std::string(reinterpret_cast<const char*>((*handle)->str),
                       static_cast<std::size_t>((*handle)->cnt));
}

// An owned copy of one attribute, which stays valid after its array is freed. A string leaves u32
// at 0, and a number leaves both texts empty.
struct Attr {
    std::string name;
    WbhostAttrKind kind;
    std::string bytes;
    std::string utf8;
    uint32_t u32;

    // Compares the system bytes and the UTF-8 form separately, since different UTF-8 names can
    // share the same bytes, such as "?".
    bool operator==(const Attr& o) const
    {
        return name == o.name && kind == o.kind && bytes == o.bytes && utf8 == o.utf8 &&
               u32 == o.u32;
    }
};

// Lets the test framework print attributes on a mismatch: a string shows both forms, and a number
// is decimal, so 0x30000 appears as f=196608.
std::ostream& operator<<(std::ostream& out, const Attr& a)
{
    return out << a.name
               << (a.kind == WBHOST_ATTR_STRING ? "=\"" + a.bytes + "\"/\"" + a.utf8 + "\""
                                                : "=" + std::to_string(a.u32));
}

Attr Str(std::string name, std::string bytes, std::string utf8)
{
    return {std::move(name), WBHOST_ATTR_STRING, std::move(bytes), std::move(utf8), 0};
}

Attr U32(std::string name, uint32_t value)
{
    return {std::move(name), WBHOST_ATTR_U32, {}, {}, value};
}

WbhostLedgerCounts Counts()
{
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    return counts;
}

// Helpers for making and reading host objects. They use EXPECT because the fatal ASSERT forms
// cannot be used in functions that return a value, so after a failure a caller may receive a null
// handle.
class HostRuntimeTest : public ::testing::Test {
protected:
    // The host state outlives a test, so it is cleared on both sides: a fault or URL left behind
    // would change the next test's results.
    void SetUp() override { wbhost_Reset(); }
    void TearDown() override { wbhost_Reset(); }

    // The caller owns the handle. It must not be used while a fault on HostMakeString is due,
    // since it expects success.
    static HostStrHandle MakeString(std::string_view text)
    {
        HostStrHandle handle = nullptr;
        EXPECT_EQ(HostMakeString(&handle, static_cast<int32_t>(text.size()),
                                 reinterpret_cast<const unsigned char*>(text.data())),
                  0);
        return handle;
    }

    // Makes a second handle and leaves the first with the caller, so both have to be freed.
    static HostStrHandle Convert(HostStrHandle utf8)
    {
        HostStrHandle system = nullptr;
        EXPECT_EQ(HostUtf8ToSystem(utf8, &system), 0);
        return system;
    }

    // An array block is an 8-byte head plus 8 bytes for each slot: two slots need 24 bytes.
    static HostArrayHandle Alloc(std::size_t slots)
    {
        return reinterpret_cast<HostArrayHandle>(HostAllocZeroedHandle(8 + 8 * slots));
    }

    // Reads in two steps: a null buffer asks only for the number of attributes, then a buffer of
    // that size receives them. An empty slot gives an empty vector.
    static std::vector<Attr> Element(HostArrayHandle array, std::size_t slot)
    {
        std::size_t count = 0;
        EXPECT_EQ(wbhost_ReadElement(array, slot, nullptr, 0, &count), 0);
        std::vector<WbhostAttr> raw(count);
        EXPECT_EQ(wbhost_ReadElement(array, slot, raw.data(), raw.size(), &count), 0);
        std::vector<Attr> attrs;
        for (const WbhostAttr& a : raw) {
            // Names and values are copied by length, so bytes after a NUL are kept.
            attrs.push_back({std::string(a.name, a.nameLength), a.kind,
                             std::string(reinterpret_cast<const char*>(a.bytes), a.length),
                             std::string(a.utf8, a.utf8Length), a.u32});
        }
        return attrs;
    }

    // The "n" attribute that a name converted by the host ends up as.
    static Attr ConvertedName(std::string_view utf8)
    {
        // Both strings are freed before the slot is read, so the result can come only from what
        // the host stored with the variant.
        HostArrayHandle array = Alloc(1);
        HostStrHandle source = MakeString(utf8);
        HostStrHandle system = Convert(source);
        EXPECT_EQ(HostVariantSetStrAttr(&(*array)->elt[0], kN.data(), system), 0);
        HostFreeHandle(system);
        HostFreeHandle(source);
        const std::vector<Attr> attrs = Element(array, 0);
        wbhost_FreeResultArray(array);
        // at throws if no attribute was stored, where plain indexing would be undefined.
        return attrs.at(0);
    }
};

// ---- Handle ledger ---------------------------------------------------------

TEST_F(HostRuntimeTest, LedgerRecordsWhoMadeAndFreedEachHandle)
{
    // Serial numbers follow the order of creation: the string is 1, its conversion 2 and the array
    // 3. The conversion is left unfreed to give the ledger one outstanding entry.
    HostStrHandle utf8 = MakeString("abc");
    HostStrHandle system = Convert(utf8);
    HostArrayHandle array = Alloc(2);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(HostFreeHandle(utf8), 0);
    EXPECT_EQ(wbhost_FreeResultArray(array), 0);

    const WbhostLedgerCounts counts = Counts();
    EXPECT_EQ(counts.made, 3u);
    EXPECT_EQ(counts.freed, 2u);
    EXPECT_EQ(counts.outstanding, 1u);
    EXPECT_EQ(counts.badFrees, 0u);

    // The call with a null buffer returns how many records there are, which sizes the vector for
    // the second call.
    std::vector<WbhostHandleRecord> history(wbhost_LedgerHistory(nullptr, 0));
    ASSERT_EQ(wbhost_LedgerHistory(history.data(), history.size()), 3u);
    const struct {
        const char* madeBy;
        const char* freedBy;
        // A string block is a 4-byte count plus its bytes, so "abc" takes 7. The array of two
        // slots takes 8 + 2 * 8 = 24.
        std::size_t size;
    } expected[] = {{"HostMakeString", "HostFreeHandle", 7},
                    {"HostUtf8ToSystem", nullptr, 7},
                    {"HostAllocZeroedHandle", "wbhost_FreeResultArray", 24}};
    for (std::size_t i = 0; i < history.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(history[i].serial, i + 1);
        EXPECT_STREQ(history[i].madeBy, expected[i].madeBy);
        // Whether the handle was freed at all is compared first, since the outstanding one has no
        // name to compare.
        EXPECT_EQ(history[i].freedBy == nullptr, expected[i].freedBy == nullptr);
        if (expected[i].freedBy != nullptr) {
            EXPECT_STREQ(history[i].freedBy, expected[i].freedBy);
        }
        EXPECT_EQ(history[i].size, expected[i].size);
    }

    WbhostHandleRecord outstanding[4];
    ASSERT_EQ(wbhost_LedgerOutstanding(outstanding, 4), 1u);
    EXPECT_EQ(outstanding[0].handle, system);
    EXPECT_EQ(outstanding[0].serial, 2u);
}

// Four kinds of pointer that must not be freed, each raising the bad-free count by one. One good
// string stays alive throughout, so an outstanding count other than 1 would reveal a wrong
// release.
TEST_F(HostRuntimeTest, BadFreesAreCountedAndChangeNothing)
{
    ASSERT_EQ(wbhost_SetAppUrl(1, "u", 1), 0);
    HostStrHandle url = nullptr;
    ASSERT_EQ(HostQueryAppUrl(1, &url), 0);
    HostStrHandle freed = MakeString("x");
    ASSERT_EQ(HostFreeHandle(freed), 0);
    HostStrHandle kept = MakeString("y");
    int notAHandle = 0;

    const struct {
        const char* what;
        void* handle;
    } cases[] = {{"null", nullptr},
                 {"already freed", freed},
                 {"unknown", &notAHandle},
                 {"host-owned URL", url}};
    std::size_t bad = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HostFreeHandle(c.handle), WBHOST_STATUS_BAD_ARGUMENT);
        EXPECT_EQ(Counts().badFrees, ++bad);
        EXPECT_EQ(Counts().outstanding, 1u);
    }
    // Reading both strings afterwards shows that the refused calls left the URL and the good
    // string intact.
    EXPECT_EQ(Text(url), "u");
    EXPECT_EQ(Text(kept), "y");
}

// The request is 8 * 5 + 24 = 64 bytes. Read as an array, that is the 8-byte head and (64 - 8) / 8
// = 7 slots, while the zero fill makes the count 0.
TEST_F(HostRuntimeTest, AllocatedBlocksAreZeroFilledAndOfTheRequestedSize)
{
    auto* handle = reinterpret_cast<unsigned char**>(HostAllocZeroedHandle(8 * 5 + 24));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(*handle, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(*handle, *handle + 64), std::vector<unsigned char>(64, 0));
    WbhostHandleRecord record{};
    ASSERT_EQ(wbhost_LedgerOutstanding(&record, 1), 1u);
    EXPECT_EQ(record.size, 64u);
    WbhostResultInfo info{};
    ASSERT_EQ(wbhost_ReadResult(reinterpret_cast<HostArrayHandle>(handle), &info), 0);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.slots, 7u);
}

TEST_F(HostRuntimeTest, MadeStringsAreCopiesOfTheBytes)
{
    std::string source("a\0b", 3);
    HostStrHandle copy = MakeString(source);
    // Changing the source after the call would show through if the host had kept the pointer.
    source[0] = 'z';
    EXPECT_EQ(Text(copy), std::string("a\0b", 3));

    HostStrHandle empty = nullptr;
    // A null pointer is accepted for length 0 and still gives a handle; with length 2 it is
    // refused below.
    EXPECT_EQ(HostMakeString(&empty, 0, nullptr), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ((*empty)->cnt, 0);

    HostStrHandle rejected = nullptr;
    EXPECT_EQ(HostMakeString(&rejected, -1, reinterpret_cast<const unsigned char*>("x")),
              WBHOST_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(HostMakeString(&rejected, 2, nullptr), WBHOST_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(rejected, nullptr);
    // The copy and the empty string; the refused calls add nothing to the ledger.
    EXPECT_EQ(Counts().made, 2u);
}

// ---- Application URLs ------------------------------------------------------

TEST_F(HostRuntimeTest, AnswersTheUrlRegisteredForTheReference)
{
    // The URL is passed with its length, here 16 characters, rather than by a terminating NUL.
    ASSERT_EQ(wbhost_SetAppUrl(7, "horlo://a/system", 16), 0);
    HostStrHandle url = nullptr;
    ASSERT_EQ(HostQueryAppUrl(7, &url), 0);
    EXPECT_EQ(Text(url), "horlo://a/system");

    HostStrHandle other = nullptr;
    EXPECT_EQ(HostQueryAppUrl(8, &other), WBHOST_STATUS_UNKNOWN_APP_REF);
    EXPECT_EQ(other, nullptr);

    // A plug-in may still hold the old handle while the URL changes.
    ASSERT_EQ(wbhost_SetAppUrl(7, "horlo://b/system", 16), 0);
    HostStrHandle replaced = nullptr;
    ASSERT_EQ(HostQueryAppUrl(7, &replaced), 0);
    EXPECT_EQ(Text(replaced), "horlo://b/system");
    // The first handle still reads the old URL after the change, so the host must not overwrite
    // the string in place.
    EXPECT_EQ(Text(url), "horlo://a/system");

    wbhost_ClearAppUrl(7);
    HostStrHandle cleared = nullptr;
    EXPECT_EQ(HostQueryAppUrl(7, &cleared), WBHOST_STATUS_UNKNOWN_APP_REF);
    EXPECT_EQ(Counts().made, 0u) << "URL handles belong to the host";
}

// ---- Conversion to the system encoding -------------------------------------

TEST_F(HostRuntimeTest, ConvertsUtf8ToLatin1WithQuestionMarks)
{
    // One question mark stands for a whole character, or for one ill-formed part: E2 82 before "A"
    // is a single broken start and gives one, while C0 AF gives two because C0 can start nothing.
    // Some literals are split because "\x80b" would be read as one long hex escape.
    const struct {
        const char* what;
        // A std::string keeps its length, so the entry with the embedded NUL is passed whole.
        std::string utf8;
        std::string latin1;
        std::string utf8Form;  // what the "n" attribute reads back as UTF-8
    } cases[] = {
        {"empty", "", "", ""},
        {"ASCII", "horlo://localhost/system", "horlo://localhost/system",
         "horlo://localhost/system"},
        {"embedded NUL", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
        {"U+00E9", "caf\xC3\xA9", "caf\xE9", "caf\xC3\xA9"},
        {"U+0080", "\xC2\x80", "\x80", "\xC2\x80"},
        {"U+00FF", "\xC3\xBF", "\xFF", "\xC3\xBF"},
        {"U+0100", "\xC4\x80", "?", "\xC4\x80"},
        {"U+20AC", "x\xE2\x82\xACy", "x?y", "x\xE2\x82\xACy"},
        {"U+65E5 U+672C", "\xE6\x97\xA5\xE6\x9C\xAC", "??", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"U+1F600", "\xF0\x9F\x98\x80", "?", "\xF0\x9F\x98\x80"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "?", "\xF4\x8F\xBF\xBF"},
        // Ill-formed: one "?" per maximal subpart, and the UTF-8 form is the Latin-1 result.
        {"lone continuation",
         "a\x80"
         "b",
         "a?b", "a?b"},
        {"lead at the end", "a\xC3", "a?", "a?"},
        {"lead before ASCII", "\xC3(", "?(", "?("},
        {"three-byte lead cut short",
         "\xE2\x82"
         "A",
         "?A", "?A"},
        {"four-byte lead cut short at the end", "\xF0\x9F\x98", "?", "?"},
        {"overlong two-byte", "\xC0\xAF", "??", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???", "???"},
        {"surrogate", "\xED\xA0\x80", "???", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????", "????"},
        {"F5 lead", "\xF5\x80", "??", "??"},
        {"FF", "\xFF", "?", "?"},
        {"good around bad", "\xC3\xA9\x80\xC3\xA9", "\xE9?\xE9", "\xC3\xA9?\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostStrHandle source = MakeString(c.utf8);
        HostStrHandle system = Convert(source);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(Text(system), c.latin1);
        EXPECT_EQ(Text(source), c.utf8) << "the input is not consumed";
        HostFreeHandle(system);
        HostFreeHandle(source);
        // Repeats the conversion with its own handles and frees them, which is why nothing is
        // outstanding after the loop.
        EXPECT_EQ(ConvertedName(c.utf8), Str("n", c.latin1, c.utf8Form));
    }
    EXPECT_EQ(Counts().outstanding, 0u);
}

// Offers a null handle, a freed one and a live one whose length is -1. Each must be refused
// without storing a handle or adding to the ledger.
TEST_F(HostRuntimeTest, ConversionRejectsHandlesThatAreNotStrings)
{
    HostStrHandle freed = MakeString("x");
    HostFreeHandle(freed);
    HostStrHandle url = nullptr;
    // With this fault the query succeeds for reference 1 although no URL was registered for it.
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_QUERY_APP_URL, WBHOST_FAULT_NEGATIVE_LENGTH, 0), 0);
    ASSERT_EQ(HostQueryAppUrl(1, &url), 0);
    for (HostStrHandle input : {static_cast<HostStrHandle>(nullptr), freed, url}) {
        HostStrHandle out = nullptr;
        EXPECT_EQ(HostUtf8ToSystem(input, &out), WBHOST_STATUS_BAD_ARGUMENT);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(Counts().made, 1u);
}

// ---- Variants and result arrays --------------------------------------------

TEST_F(HostRuntimeTest, ResultArrayReadsBackEveryAttributeInTheOrderSet)
{
    HostArrayHandle array = Alloc(4);  // one name, the trailing pair, one spare slot
    HostVariant* slot = (*array)->elt;
    // The conversion loses the accent's UTF-8 form in its bytes, yet the attribute must read back
    // both: "caf\xE9" and "caf\xC3\xA9".
    HostStrHandle name = Convert(MakeString("caf\xC3\xA9"));
    ASSERT_EQ(HostVariantSetStrAttr(&slot[0], kN.data(), name), 0);
    ASSERT_NE(slot[0], nullptr) << "the first attribute makes the variant";
    HostFreeHandle(name);  // the host holds its own copy
    ASSERT_EQ(HostVariantSetU32Attr(&slot[0], kF.data(), 0x30000), 0);
    // The name is a temporary that ends with this statement, so the host has to copy it to return
    // it later. The largest 32-bit value checks that it is not read as signed.
    ASSERT_EQ(HostVariantSetU32Attr(&slot[1], AttrName("g").data(), 0xFFFFFFFF), 0);
    ASSERT_EQ(HostVariantSetU32Attr(&slot[1], AttrName("id").data(), 0xFFFFFFFF), 0);
    ASSERT_EQ(HostVariantSetU32Attr(&slot[1], kF.data(), 0x30000), 0);
    ASSERT_EQ(HostVariantSetU32Attr(&slot[2], AttrName("id").data(), 3), 0);
    ASSERT_EQ(HostVariantSetU32Attr(&slot[2], kF.data(), 0x30000), 0);
    (*array)->cnt = 3;

    WbhostResultInfo info{};
    ASSERT_EQ(wbhost_ReadResult(array, &info), 0);
    EXPECT_EQ(info.count, 3);
    EXPECT_EQ(info.slots, 4u);
    EXPECT_EQ(Element(array, 0),
              (std::vector<Attr>{Str("n", "caf\xE9", "caf\xC3\xA9"), U32("f", 0x30000)}));
    EXPECT_EQ(Element(array, 1),
              (std::vector<Attr>{U32("g", 0xFFFFFFFF), U32("id", 0xFFFFFFFF), U32("f", 0x30000)}));
    EXPECT_EQ(Element(array, 2), (std::vector<Attr>{U32("id", 3), U32("f", 0x30000)}));
    // Slot 3 lies past the count of 3 but inside the four allocated slots, so it reads as empty;
    // slot 4 is outside the block and is refused.
    EXPECT_EQ(Element(array, 3), std::vector<Attr>{});
    std::size_t count = 0;
    EXPECT_EQ(wbhost_ReadElement(array, 4, nullptr, 0, &count), WBHOST_STATUS_BAD_ARGUMENT);
    // One variant for each filled slot, however many attributes it has.
    EXPECT_EQ(wbhost_VariantCount(), 3u);
}

// Setting "id", "n" and then "id" again must give "id" first with the value 2, not a third
// attribute at the end.
TEST_F(HostRuntimeTest, AttributeNamesAreLengthPrefixedAndSettingOneAgainReplacesItInPlace)
{
    HostArrayHandle array = Alloc(1);
    HostVariant* slot = (*array)->elt;
    // The length byte says 2, so the name is "id" and the two bytes after it are ignored.
    const unsigned char idWithTail[] = {2, 'i', 'd', 'x', 'y'};
    ASSERT_EQ(HostVariantSetU32Attr(slot, idWithTail, 1), 0);
    HostStrHandle raw = MakeString("\xE9");  // not converted: read as Latin-1
    ASSERT_EQ(HostVariantSetStrAttr(slot, kN.data(), raw), 0);
    ASSERT_EQ(HostVariantSetU32Attr(slot, AttrName("id").data(), 2), 0);
    EXPECT_EQ(Element(array, 0), (std::vector<Attr>{U32("id", 2), Str("n", "\xE9", "\xC3\xA9")}));
}

TEST_F(HostRuntimeTest, AttributeSettersRejectWhatTheHostDoesNotKnow)
{
    HostArrayHandle array = Alloc(2);
    HostVariant* slot = (*array)->elt;
    HostStrHandle value = MakeString("v");
    HostStrHandle freed = MakeString("w");
    HostFreeHandle(freed);
    int foreign = 0;
    // A non-null slot must hold a variant the host made itself; the address of a local variable is
    // not one.
    slot[1] = reinterpret_cast<HostVariant>(&foreign);

    const struct {
        const char* what;
        HostVariant* slot;
        const unsigned char* name;
        HostStrHandle value;
    } cases[] = {{"null slot", nullptr, kN.data(), value},
                 {"slot holding a foreign pointer", &slot[1], kN.data(), value},
                 {"null name", &slot[0], nullptr, value},
                 {"null value", &slot[0], kN.data(), nullptr},
                 {"freed value", &slot[0], kN.data(), freed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HostVariantSetStrAttr(c.slot, c.name, c.value), WBHOST_STATUS_BAD_ARGUMENT);
        // Runs the number setter only for the cases whose slot or name is wrong, because it takes
        // no string and would accept the others.
        if (c.value == value) {
            EXPECT_EQ(HostVariantSetU32Attr(c.slot, c.name, 1), WBHOST_STATUS_BAD_ARGUMENT);
        }
    }
    // A refused call must not leave a new, empty variant in a slot that was null.
    EXPECT_EQ(slot[0], nullptr);
    EXPECT_EQ(wbhost_VariantCount(), 0u);
    // Takes the local's address out of the array before the variable ends and the fixture resets
    // the host.
    slot[1] = nullptr;
}

// Fills slots 0 and 2 and leaves 1 empty, so freeing must walk every allocated slot: stopping at
// the count or at the first null would leave variants behind.
TEST_F(HostRuntimeTest, FreeingAResultArrayFreesTheVariantsInEverySlot)
{
    HostArrayHandle array = Alloc(3);
    HostVariant* slot = (*array)->elt;
    ASSERT_EQ(HostVariantSetU32Attr(&slot[0], kF.data(), 1), 0);
    ASSERT_EQ(HostVariantSetU32Attr(&slot[2], kF.data(), 1), 0);
    // The count stays 0, as when the plug-in failed while filling the array.
    ASSERT_EQ(wbhost_VariantCount(), 2u);
    EXPECT_EQ(wbhost_FreeResultArray(array), 0);
    EXPECT_EQ(wbhost_VariantCount(), 0u);
    EXPECT_EQ(Counts().outstanding, 0u);

    WbhostResultInfo info{};
    EXPECT_EQ(wbhost_ReadResult(array, &info), WBHOST_STATUS_BAD_ARGUMENT);
    // The first free already took the array off the ledger, so the second is refused.
    EXPECT_EQ(wbhost_FreeResultArray(array), WBHOST_STATUS_BAD_ARGUMENT);
    // Eight characters make the block longer than an array's head, so it is not refused merely for
    // being too short.
    HostArrayHandle notAnArray = reinterpret_cast<HostArrayHandle>(MakeString("12345678"));
    EXPECT_EQ(wbhost_ReadResult(notAnArray, &info), WBHOST_STATUS_BAD_ARGUMENT);
}

// ---- Failure injection -----------------------------------------------------

TEST_F(HostRuntimeTest, EveryFunctionFailsOnEveryCallOrOnlyOnTheChosenOne)
{
    // One valid call of each function; true when it succeeded.
    const struct {
        WbhostFunction function;
        // Each call makes whatever it needs with the other functions, so only the function under
        // test meets the fault.
        std::function<bool()> call;
    } functions[] = {
        {WBHOST_FN_QUERY_APP_URL,
         [] {
             HostStrHandle u = nullptr;
             return HostQueryAppUrl(1, &u) == 0;
         }},
        {WBHOST_FN_ALLOC_ZEROED_HANDLE, [] { return HostAllocZeroedHandle(24) != nullptr; }},
        {WBHOST_FN_FREE_HANDLE,
         [] {
             HostStrHandle s = MakeString("f");
             return HostFreeHandle(s) == 0;
         }},
        {WBHOST_FN_MAKE_STRING,
         [] {
             HostStrHandle s = nullptr;
             return HostMakeString(&s, 1, reinterpret_cast<const unsigned char*>("m")) == 0 &&
                    s != nullptr;
         }},
        {WBHOST_FN_UTF8_TO_SYSTEM,
         [] {
             HostStrHandle s = nullptr;
             // Calls the host directly: the Convert helper would report a test failure when the
             // injected fault strikes.
             return HostUtf8ToSystem(MakeString("u"), &s) == 0;
         }},
        {WBHOST_FN_VARIANT_SET_STR_ATTR,
         [] {
             HostArrayHandle a = Alloc(1);
             return HostVariantSetStrAttr((*a)->elt, kN.data(), MakeString("s")) == 0;
         }},
        {WBHOST_FN_VARIANT_SET_U32_ATTR,
         [] {
             HostArrayHandle a = Alloc(1);
             return HostVariantSetU32Attr((*a)->elt, kF.data(), 1) == 0;
         }},
    };
    const struct {
        // 0 means that every call fails; 2 means that only the second does, giving success,
        // failure, success, success.
        uint32_t onCall;
        std::vector<bool> succeeds;
    } plans[] = {{0, {false, false, false}}, {2, {true, false, true, true}}};
    for (const auto& f : functions) {
        for (const auto& plan : plans) {
            SCOPED_TRACE(testing::Message()
                         << "function " << f.function << ", on call " << plan.onCall);
            // Restarts the call counts for each plan. The URL and the fault are set after it
            // because a reset forgets both.
            wbhost_Reset();
            ASSERT_EQ(wbhost_SetAppUrl(1, "u", 1), 0);
            ASSERT_EQ(wbhost_InjectFault(f.function, WBHOST_FAULT_FAIL, plan.onCall), 0);
            std::vector<bool> results;
            for (std::size_t i = 0; i < plan.succeeds.size(); ++i) results.push_back(f.call());
            EXPECT_EQ(results, plan.succeeds);
            // Failed calls are counted too, so the total is 3 for the first plan and 4 for the
            // second.
            EXPECT_EQ(wbhost_CallCount(f.function), plan.succeeds.size());
            wbhost_ClearFaults();
            EXPECT_TRUE(f.call());
        }
    }
}

// One plan per function: a new fault replaces the last rather than adding to
// it, and its ordinal counts from its own injection.
TEST_F(HostRuntimeTest, ANewFaultReplacesTheFunctionsLastAndCountsFromItsInjection)
{
    const unsigned char byte = 's';
    HostStrHandle handle = nullptr;
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_MAKE_STRING, WBHOST_FAULT_FAIL, 0), 0);
    EXPECT_EQ(HostMakeString(&handle, 1, &byte), WBHOST_STATUS_INJECTED);
    // One call has already been made, but the ordinal starts again here: the second call from now
    // fails, which is the third overall.
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_MAKE_STRING, WBHOST_FAULT_FAIL, 2), 0);
    std::vector<int32_t> statuses;
    for (int call = 0; call < 3; ++call) {
        statuses.push_back(HostMakeString(&handle, 1, &byte));
        // Only a successful call has stored a new handle; after a failure the variable still holds
        // the one freed in the round before.
        if (statuses.back() == 0) {
            EXPECT_EQ(HostFreeHandle(handle), 0);
        }
    }
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, WBHOST_STATUS_INJECTED, 0}));
    // One call before the second injection and three after it: replacing a fault does not restart
    // the call count.
    EXPECT_EQ(wbhost_CallCount(WBHOST_FN_MAKE_STRING), 4u);
}

// Separates two ways to fail: the plain one leaves output and ledger untouched, the other makes a
// handle, stores it and still answers with the failure status.
TEST_F(HostRuntimeTest, FailedCallsMakeNothingUnlessAskedToStoreAHandle)
{
    HostArrayHandle array = Alloc(1);
    HostStrHandle source = MakeString("s");
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_VARIANT_SET_U32_ATTR, WBHOST_FAULT_FAIL, 0), 0);
    EXPECT_EQ(HostVariantSetU32Attr((*array)->elt, kF.data(), 1), WBHOST_STATUS_INJECTED);
    EXPECT_EQ((*array)->elt[0], nullptr);
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_FREE_HANDLE, WBHOST_FAULT_FAIL, 0), 0);
    EXPECT_EQ(HostFreeHandle(source), WBHOST_STATUS_INJECTED);
    // The failed free left the string alive, and the conversions below use it as their input.
    EXPECT_EQ(Text(source), "s");
    wbhost_ClearFaults();

    const WbhostFunction makers[] = {WBHOST_FN_MAKE_STRING, WBHOST_FN_UTF8_TO_SYSTEM};
    for (const WbhostFunction maker : makers) {
        SCOPED_TRACE(maker);
        for (const WbhostFault fault : {WBHOST_FAULT_FAIL, WBHOST_FAULT_FAIL_WITH_HANDLE}) {
            ASSERT_EQ(wbhost_InjectFault(maker, fault, 0), 0);
            const std::size_t before = Counts().made;
            HostStrHandle out = nullptr;
            const int32_t status =
                maker == WBHOST_FN_MAKE_STRING
                    ? HostMakeString(&out, 1, reinterpret_cast<const unsigned char*>("s"))
                    : HostUtf8ToSystem(source, &out);
            EXPECT_EQ(status, WBHOST_STATUS_INJECTED);
            const bool stored = fault == WBHOST_FAULT_FAIL_WITH_HANDLE;
            EXPECT_EQ(out != nullptr, stored);
            // A handle stored by a failed call enters the ledger, so the caller owes a free for it
            // despite the status.
            EXPECT_EQ(Counts().made, before + (stored ? 1 : 0));
            if (stored) {
                EXPECT_EQ(Text(out), "s");
            }
        }
        wbhost_ClearFaults();
    }
}

// Each function does its whole work and then reports failure, so the status alone does not tell a
// caller whether something was made or released.
TEST_F(HostRuntimeTest, FailingAfterEffectDoesTheWorkAndAnswersFailure)
{
    ASSERT_EQ(wbhost_SetAppUrl(1, "horlo://x/system", 16), 0);
    HostArrayHandle array = Alloc(1);
    HostVariant* slot = (*array)->elt;
    // Made before the faults are set, since the helper expects success and would use up the fault
    // on the first HostMakeString call.
    HostStrHandle source = MakeString("s");
    const WbhostFunction functions[] = {
        WBHOST_FN_QUERY_APP_URL,  WBHOST_FN_FREE_HANDLE,          WBHOST_FN_MAKE_STRING,
        WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FN_VARIANT_SET_STR_ATTR, WBHOST_FN_VARIANT_SET_U32_ATTR};
    for (const WbhostFunction function : functions) {
        // With ordinal 1 each function fails once, on its next call; the calls below meet each
        // fault exactly once.
        ASSERT_EQ(wbhost_InjectFault(function, WBHOST_FAULT_FAIL_AFTER_EFFECT, 1), 0);
    }

    HostStrHandle url = nullptr;
    EXPECT_EQ(HostQueryAppUrl(1, &url), WBHOST_STATUS_INJECTED);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Text(url), "horlo://x/system");
    HostStrHandle made = nullptr;
    EXPECT_EQ(HostMakeString(&made, 1, reinterpret_cast<const unsigned char*>("m")),
              WBHOST_STATUS_INJECTED);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Text(made), "m");
    HostStrHandle converted = nullptr;
    EXPECT_EQ(HostUtf8ToSystem(source, &converted), WBHOST_STATUS_INJECTED);
    ASSERT_NE(converted, nullptr);
    // The handle from the failed conversion is a usable string and is passed on like any other.
    EXPECT_EQ(HostVariantSetStrAttr(slot, kN.data(), converted), WBHOST_STATUS_INJECTED);
    EXPECT_EQ(HostVariantSetU32Attr(slot, kF.data(), 0x30000), WBHOST_STATUS_INJECTED);
    EXPECT_EQ(Element(array, 0), (std::vector<Attr>{Str("n", "s", "s"), U32("f", 0x30000)}));
    const std::size_t outstanding = Counts().outstanding;
    EXPECT_EQ(HostFreeHandle(made), WBHOST_STATUS_INJECTED);
    EXPECT_EQ(Counts().outstanding, outstanding - 1) << "freed all the same";
    EXPECT_EQ(Counts().badFrees, 0u);

    EXPECT_EQ(wbhost_InjectFault(WBHOST_FN_ALLOC_ZEROED_HANDLE, WBHOST_FAULT_FAIL_AFTER_EFFECT, 0),
              WBHOST_STATUS_BAD_ARGUMENT)
        << "the allocator has no status to fail with";
}

// Covers answers whose status and handle disagree: success with null, success with length -1, and
// failure with a good URL.
TEST_F(HostRuntimeTest, UrlQueryAndConversionCanSucceedWithoutAUsableHandle)
{
    ASSERT_EQ(wbhost_SetAppUrl(1, "horlo://x/system", 16), 0);
    // Starts from a non-null handle, so the null below must have been written by the call.
    HostStrHandle url = MakeString("stale");

    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_QUERY_APP_URL, WBHOST_FAULT_NULL_HANDLE, 1), 0);
    EXPECT_EQ(HostQueryAppUrl(1, &url), 0);
    EXPECT_EQ(url, nullptr);

    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_QUERY_APP_URL, WBHOST_FAULT_NEGATIVE_LENGTH, 1), 0);
    ASSERT_EQ(HostQueryAppUrl(1, &url), 0);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ((*url)->cnt, -1);

    // Cleared first, so a handle found afterwards was stored by the failing call.
    url = nullptr;
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_QUERY_APP_URL, WBHOST_FAULT_FAIL_WITH_HANDLE, 1), 0);
    EXPECT_EQ(HostQueryAppUrl(1, &url), WBHOST_STATUS_INJECTED);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Text(url), "horlo://x/system");

    HostStrHandle converted = MakeString("stale");
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FAULT_NULL_HANDLE, 1), 0);
    EXPECT_EQ(HostUtf8ToSystem(MakeString("a"), &converted), 0);
    EXPECT_EQ(converted, nullptr);
    // The three are the two "stale" strings and "a"; the conversion that answered null made none.
    EXPECT_EQ(Counts().made, 3u) << "nothing made beyond the test's own strings";
}

// A fault is accepted only for functions that can show it, so a mistaken test plan is refused at
// once instead of silently doing nothing. The last case has an ordinary fault, but WBHOST_FN_COUNT
// is no function.
TEST_F(HostRuntimeTest, RejectsFaultsThatDoNotApply)
{
    EXPECT_EQ(wbhost_InjectFault(WBHOST_FN_MAKE_STRING, WBHOST_FAULT_NULL_HANDLE, 0),
              WBHOST_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(wbhost_InjectFault(WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FAULT_NEGATIVE_LENGTH, 0),
              WBHOST_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(wbhost_InjectFault(WBHOST_FN_ALLOC_ZEROED_HANDLE, WBHOST_FAULT_FAIL_WITH_HANDLE, 0),
              WBHOST_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(wbhost_InjectFault(WBHOST_FN_COUNT, WBHOST_FAULT_FAIL, 0),
              WBHOST_STATUS_BAD_ARGUMENT);
}

// ---- Reset and threads -----------------------------------------------------

TEST_F(HostRuntimeTest, ResetForgetsEverything)
{
    // Sets up one of each kind of state: a URL, an array with a variant, a bad free and a standing
    // fault.
    ASSERT_EQ(wbhost_SetAppUrl(1, "u", 1), 0);
    HostArrayHandle array = Alloc(1);
    ASSERT_EQ(HostVariantSetU32Attr((*array)->elt, kF.data(), 1), 0);
    HostFreeHandle(nullptr);
    ASSERT_EQ(wbhost_InjectFault(WBHOST_FN_MAKE_STRING, WBHOST_FAULT_FAIL, 0), 0);

    wbhost_Reset();
    const WbhostLedgerCounts counts = Counts();
    // The counts are unsigned, so one check of the sum stands for four zeros.
    EXPECT_EQ(counts.made + counts.freed + counts.outstanding + counts.badFrees, 0u);
    EXPECT_EQ(wbhost_VariantCount(), 0u);
    EXPECT_EQ(wbhost_CallCount(WBHOST_FN_FREE_HANDLE), 0u);
    HostStrHandle url = nullptr;
    EXPECT_EQ(HostQueryAppUrl(1, &url), WBHOST_STATUS_UNKNOWN_APP_REF);
    // The fault was set for every call, so one success shows that it is gone.
    EXPECT_NE(MakeString("fault gone"), nullptr);
}

// Eight threads run the full cycle of query, allocate, convert, set and free against the shared
// host, each on its own handles. Lost updates would leave the totals wrong at the end.
TEST_F(HostRuntimeTest, ConcurrentCallersKeepTheLedgerBalanced)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    ASSERT_EQ(wbhost_SetAppUrl(1, "horlo://localhost/system", 24), 0);
    const auto work = [] {
        for (int i = 0; i < kRounds; ++i) {
            HostStrHandle url = nullptr;
            HostQueryAppUrl(1, &url);
            HostArrayHandle array = Alloc(1);
            HostStrHandle utf8 = MakeString("caf\xC3\xA9");
            HostStrHandle system = Convert(utf8);
            HostFreeHandle(utf8);
            HostVariantSetStrAttr((*array)->elt, kN.data(), system);
            HostVariantSetU32Attr((*array)->elt, kF.data(), 0x30000);
            HostFreeHandle(system);
            wbhost_FreeResultArray(array);
            // Reads the ledger while other threads change it; the values are in flux, so they are
            // not checked here.
            WbhostLedgerCounts counts{};
            wbhost_LedgerCounts(&counts);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work);
    // All threads must have ended before the totals are read.
    for (std::thread& thread : threads) thread.join();

    const WbhostLedgerCounts counts = Counts();
    // Each round makes an array, a UTF-8 string and its conversion, so 8 * 300 * 3 = 7200; the URL
    // handle belongs to the host and is not counted.
    EXPECT_EQ(counts.made, static_cast<std::size_t>(kThreads * kRounds * 3));
    EXPECT_EQ(counts.outstanding, 0u);
    EXPECT_EQ(counts.badFrees, 0u);
    EXPECT_EQ(wbhost_VariantCount(), 0u);
}

}  // namespace
