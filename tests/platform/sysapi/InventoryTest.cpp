// The inventory: the built-in default, the target rule, and the JSON format
// with its error reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

// Looks at the inventory the way a client does: load a document, open a framework, search a target
// and read the property bags of the items found. Describe flattens a bag into one line to compare
// the built-in items, while LoadOneBag serves the tests that need a single item with chosen
// properties. Documents that must be refused stand in kBadInventories, and BadInventoryTest runs
// once for each of them, checking the reported position and message and then that the earlier
// inventory still answers.
class InventoryTest : public SysapiTest {};

// Casts each wide character to one char, so it is right for ASCII text only, which is what the
// expected lines hold.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The properties that decide how the plug-in lists an item, in one line.
std::string Describe(IUnknown* item)
{
    Ref<IksSysPropertyBag> bag = BagOf(item);
    // Items may come without a property bag; the last built-in item is one.
    if (!bag) return "no bag";
    std::string line;
    auto add = [&](const char* name, const std::string& value) {
        line += (line.empty() ? "" : " ") + std::string(name) + "=" + value;
    };
    int32_t i32 = 0;
    uint32_t u32 = 0;
    // A property enters the line only if its read succeeds, so an absent one leaves no trace
    // instead of a zero.
    if (bag->GetInt32(0x1024000, &i32) == zusys::kOk) add("eligible", std::to_string(i32));
    if (bag->GetUInt32(0x1005000, &u32) == zusys::kOk) {
        char hex[16];
        // At most "0x", eight digits and the terminator, 11 of the 16 bytes.
        std::snprintf(hex, sizeof hex, "0x%X", u32);
        add("product", hex);
    }
    // The order here is the order within the line, so the expected strings have to follow it.
    const std::pair<const char*, uint32_t> texts[] = {{"name", 0x101F000},
                                                      {"platform", 0x104E000},
                                                      {"kind", 0x103C000},
                                                      {"local", 0x101D000},
                                                      {"host", 0x1025000}};
    for (const auto& [name, id] : texts)
        if (bag->HasProperty(id) == zusys::kOk) add(name, Narrow(TextOf(bag.get(), id)));
    // The count of labels has its own id and the labels follow from 0x101E000 upwards: a count of
    // 2 reads 0x101E000 and 0x101E001 and gives "zusyscfg,network".
    if (bag->GetInt32(0x101C000, &i32) == zusys::kOk) {
        std::string labels;
        for (int32_t i = 0; i < i32; ++i)
            labels += (i ? "," : "") + Narrow(TextOf(bag.get(), 0x101E000 + i));
        add("labels", labels);
    }
    return line;
}

TEST_F(InventoryTest, DefaultInventoryHoldsOneOfEveryKindOfItem)
{
    Ref<IksSysFramework> framework = OpenFramework();
    auto items = Search(framework.get(), kLocal);
    // One line for each item in the order the search returns them, so moving an item in the
    // built-in inventory breaks this test too.
    const char* const expected[] = {
        "eligible=1 platform=ZU-Linux x64 local=system labels=zusyscfg",
        "eligible=1 product=0x7005 name=TimingSync1",
        "eligible=1 product=0x7C97 name=TimingSync2",
        "eligible=1 platform=ZU-Linux x64 host=192.0.2.10 labels=zusyscfg,network",
        "eligible=1 platform=Linux-ARMv7-A host=2001:db8::10 labels=zusyscfg,network",
        "eligible=1 product=0x7053 platform=ZU-RTOS x86 host=198.51.100.4 labels=zusyscfg,network",
        "eligible=1 platform=ZU-Linux x64 kind=PXI host=192.0.2.99 labels=zusyscfg,network",
        "eligible=0 product=0x70AD name=TimingSync3",
        "no bag",
    };
    // Ends the test on a mismatch, because the loop uses the item's index to read expected.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(Describe(items[i].get()), expected[i]) << "item " << i;
}

TEST_F(InventoryTest, UnlistedTargetsGetTheDefaultTargetsItemsOrNone)
{
    Ref<IksSysFramework> framework = OpenFramework();
    EXPECT_EQ(Search(framework.get(), L"horlo://192.0.2.10/system").size(), 9u)
        << "built-in default target";

    // The %s sits behind the targets object and takes either a default_target member or nothing,
    // so both loads differ in that alone.
    const char* twoTargets =
        R"({"targets": {"a": [{"name": "one"}], "b": [{"name": "one"}, {"name": "two"}]}%s})";
    char json[256];
    std::snprintf(json, sizeof json, twoTargets, R"(, "default_target": "b")");
    ASSERT_EQ(zusim_LoadInventoryJson(json, nullptr, 0), 0);
    EXPECT_EQ(Search(framework.get(), L"a").size(), 1u);
    // Target b has two items and a has one, so the size tells which of them answered.
    EXPECT_EQ(Search(framework.get(), L"elsewhere").size(), 2u);
    // An empty target name is treated like any other unlisted one.
    EXPECT_EQ(Search(framework.get(), L"").size(), 2u);

    std::snprintf(json, sizeof json, twoTargets, "");
    ASSERT_EQ(zusim_LoadInventoryJson(json, nullptr, 0), 0);
    EXPECT_EQ(Search(framework.get(), L"elsewhere").size(), 0u);
    // The two searches lie on either side of a load, so loading an inventory does not clear the
    // counts.
    EXPECT_EQ(zusim_SearchCount("elsewhere"), 2u);
    // One search of the built-in inventory, three with a default target and one without.
    EXPECT_EQ(Counters().searches, 5u);
}

// The bag of the one item of target, once json is loaded.
Ref<IksSysPropertyBag> LoadOneBag(const char* json, const wchar_t* target)
{
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // a bag.
    EXPECT_EQ(zusim_LoadInventoryJson(json, nullptr, 0), 0);
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), target);
    EXPECT_EQ(bags.size(), 1u);
    // On a failure the caller gets an empty Ref and must test it before use. The bag outlives the
    // framework, which is released on return.
    return bags.empty() ? Ref<IksSysPropertyBag>() : std::move(bags.front());
}

TEST_F(InventoryTest, ValuesAreTypedAndTextListsSpreadOverConsecutiveIds)
{
    const Ref<IksSysPropertyBag> only =
        LoadOneBag(R"({"targets": {"horlo://h\u00f6st/system": [{"name": "a", "properties": {
                 "0x101c000": {"int32": -2147483648},
                 "0X1005000": {"uint32": 4294967295},
                 "0x7": {"uint32": "0x7c97"},
                 "0x101E000": {"text_list": ["zusyscfg", "", "network"]}}}]}})",
                   L"horlo://h\u00f6st/system");
    ASSERT_TRUE(only);
    IksSysPropertyBag* bag = only.get();
    int32_t i32 = 0;
    uint32_t u32 = 0;
    EXPECT_EQ(bag->GetInt32(0x101C000, &i32), zusys::kOk);
    // The lowest int32, and below it the highest uint32: both ends must pass unchanged.
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(bag->GetUInt32(0x1005000, &u32), zusys::kOk);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(bag->GetUInt32(0x7, &u32), zusys::kOk);
    // A uint32 may also be written as a hex string.
    EXPECT_EQ(u32, 0x7C97u);
    EXPECT_EQ(TextOf(bag, 0x101E000), L"zusyscfg");
    // An empty entry still takes up its id, which keeps "network" at the third one.
    EXPECT_EQ(TextOf(bag, 0x101E001), L"");
    EXPECT_EQ(TextOf(bag, 0x101E002), L"network");
    // The id just after a list of three must not exist.
    EXPECT_EQ(bag->HasProperty(0x101E003), zusys::kFalse);
}

// A recorded status comes with every typed read, after the value if there is
// one; a status alone makes the property present with nothing to deliver.
TEST_F(InventoryTest, ReadStatusesAreAnsweredByEveryTypedRead)
{
    // The statuses are given as hex text and as signed or unsigned numbers, before or after the
    // value: -2147220736 is 0x80040300 as an int32.
    const Ref<IksSysPropertyBag> only =
        LoadOneBag(R"({"targets": {"t": [{"name": "a", "properties": {
                 "0x1": {"int32": -7, "status": "0x1"},
                 "0x2": {"status": 2, "uint32": "0x7005"},
                 "0x3": {"text": "abc", "status": -2147220736},
                 "0x4": {"status": "0x80004005"}}}]}})",
                   L"t");
    ASSERT_TRUE(only);
    IksSysPropertyBag* bag = only.get();
    int32_t i32 = 0;
    uint32_t u32 = 0;
    EXPECT_EQ(bag->GetInt32(0x1, &i32), 1);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(bag->GetUInt32(0x2, &u32), 2);
    EXPECT_EQ(u32, 0x7005u);
    // A read of the wrong type fails for that reason, and the recorded status 1 does not show.
    EXPECT_EQ(bag->GetUInt32(0x1, &u32), static_cast<int32_t>(0x80070057u)) << "type first";
    BStr text;
    EXPECT_EQ(bag->GetText(0x3, text.receive()), static_cast<int32_t>(0x80040300u));
    EXPECT_EQ(text.Text(), L"abc") << "delivered before the status";
    // Presence does not depend on a value: HasProperty succeeds although the typed reads below
    // deliver nothing.
    EXPECT_EQ(bag->HasProperty(0x4), zusys::kOk);
    // A known value that must survive the failing read.
    i32 = 5;
    EXPECT_EQ(bag->GetInt32(0x4, &i32), static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(i32, 5) << "nothing delivered";
    EXPECT_EQ(bag->GetText(0x4, text.receive()), static_cast<int32_t>(0x80004005u));
    // The text still held "abc" from the read of 0x3, so null shows that nothing old is left
    // behind.
    EXPECT_EQ(text.get(), nullptr);
}

struct BadInventory {
    // Also becomes the test's name, so it must stay unique once its punctuation is replaced by
    // underscores.
    const char* what;
    const char* json;
    // Has to be long enough to be unique up to the wanted place: "\"targets\" :" with its space
    // skips the first "targets" member and finds the second.
    const char* at;       // the first occurrence of this marks the reported position
    const char* message;  // part of the reported problem
};

// GoogleTest finds this overload by the argument's namespace and prints the short label instead of
// the raw bytes of the struct.
void PrintTo(const BadInventory& bad, std::ostream* out)
{
    *out << bad.what;
}

// Line and column (from 1) of the first occurrence of marker in text.
std::string PositionOf(const std::string& text, const std::string& marker)
{
    // The marker must occur in text, or the arithmetic below has no meaning.
    const size_t offset = text.find(marker);
    // The search starts one character before the marker and so finds the newline that ends the
    // previous line.
    const size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t line =
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    const size_t column =
        lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// Several cases sit one step past a limit: 2147483648 for an int32, 600001 for a delay,
// 0x100000000 for an id. A text list claims one id for each entry, so two entries from 0x10
// collide with a property at 0x11, and two from 0xFFFFFFFF leave no id for the second. The
// reported place is often the value and not its key, as with "red" for the unknown member
// "colour". Raw strings keep backslashes for the JSON parser; the ordinary ones hold real newlines
// or a byte that is not UTF-8.
const BadInventory kBadInventories[] = {
    {"syntax", R"({"targets": {"t": [}})", "}}", "syntax error"},
    {"bytes that are not UTF-8", "{\"targets\": {\"t\": [{\"name\": \"\xff\"}]}}", "\xff", "UTF-8"},
    {"not an object", "[1]", "[", "must be a JSON object"},
    {"no targets", R"({"default_target": "t"})", "{", "missing member \"targets\""},
    {"unknown member", "{\n  \"targets\": {},\n  \"colour\": \"red\"\n}", "\"red\"",
     "unknown member \"colour\""},
    {"member twice", R"({"targets": {}, "targets" : {}})",
     "\"targets\" :", "duplicate member \"targets\""},
    {"items not a list", R"({"targets": {"t": {}}})", "{}}", "must be an array"},
    {"item without name", R"({"targets": {"t": [{"properties": {}}]}})", "{\"prop",
     "non-empty \"name\""},
    {"item name twice", R"({"targets": {"t": [{"name":"a"}, {"name": "a"}]}})", "\"a\"}]",
     "used twice"},
    {"properties without bag",
     R"({"targets": {"t": [{"name": "a", "property_bag": false, "properties": {}}]}})", "{}",
     "without a property bag"},
    {"id not hex",
     R"({"targets": {"t": [{"name": "a", "properties": {"1024000": {"int32": 1}}}]}})",
     "{\"int32\"", "not a hex string"},
    {"id too long",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x100000000": {"int32": 1}}}]}})",
     "{\"int32\"", "not a hex string"},
    {"two value members",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"int32": 1, "text": "x"}}}]}})",
     "{\"int32\": 1,", "one member"},
    {"status zero",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"int32": 1, "status": 0}}}]}})",
     "0}", "non-zero"},
    {"status not a number",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"status": "fail"}}}]}})",
     "\"fail\"", "a status must be"},
    {"status beyond int32",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"status": 2147483648}}}]}})",
     "2147483648", "a status must be"},
    {"status with two values",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"int32": 1, "text": "x", "status": 1}}}]}})",
     "{\"int32\"", "one member"},
    {"status on a text list",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"text_list": ["x"], "status": 1}}}]}})",
     "1}", "cannot carry a status"},
    {"status alone runs into a list",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"text_list": ["x", "y"]}, "0x2": {"status": 1}}}]}})",
     "{\"status\": 1}", "0x2 is defined twice"},
    {"unknown value type",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"float": 1.5}}}]}})", "1.5",
     "unknown value type \"float\""},
    {"int32 too large",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"int32": 2147483648}}}]}})",
     "2147483648", "int32 value"},
    {"uint32 negative",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"uint32": -1}}}]}})", "-1",
     "uint32 value"},
    {"uint32 bad hex",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"uint32": "0x1G"}}}]}})",
     "\"0x1G\"", "uint32 value"},
    {"text not a string",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"text": 5}}}]}})", "5}",
     "text value must be a string"},
    {"list entry not a string",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"text_list": ["a", null]}}}]}})",
     "null", "array of strings"},
    {"list runs into a property",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x10": {"text_list": ["a", "b"]}, "0x11": {"text": "c"}}}]}})",
     "\"c\"", "0x11 is defined twice"},
    {"list runs past the last id",
     R"({"targets": {"t": [{"name": "a", "properties": {"0xFFFFFFFF": {"text_list": ["a", "b"]}}}]}})",
     "\"b\"", "beyond 0xFFFFFFFF"},
    {"default target not listed", R"({"default_target": "u", "targets": {"t": []}})", "\"u\"",
     "names no target"},
    {"number beyond a double",
     R"({"targets": {"t": [{"name": "a", "properties": {"0x1": {"int32": -1e400}}}]}})", "-1e400",
     "number overflow parsing '-1e400'"},
    {"control characters quoted", R"({"targets": {}, "\u001b[2Jx\n": 1})", "1}",
     "unknown member \"<U+001B>[2Jx<U+000A>\""},
    {"delay negative", R"({"targets": {"t": {"search_ms": -1, "items": []}}})", "-1",
     "\"search_ms\" must be a whole number of milliseconds from 0 to 600000"},
    {"delay with a fraction", R"({"property_read_ms": 2.5, "targets": {}})", "2.5",
     "\"property_read_ms\" must be a whole number"},
    {"delay beyond the cap", R"({"framework_open_ms": 600001, "targets": {}})", "600001",
     "\"framework_open_ms\" must be a whole number"},
    {"delay as a string", R"({"targets": {"t": [{"name": "a", "property_read_ms": "5"}]}})",
     "\"5\"", "\"property_read_ms\" must be a whole number"},
    {"read delay without a bag",
     R"({"targets": {"t": [{"name": "a", "property_bag": false, "property_read_ms": 5}]}})", "5}",
     "no reads to delay"},
    {"target object with an unknown member", R"({"targets": {"t": {"items": [], "search": 5}}})",
     "5}", "unknown member \"search\""},
};

// Combines the common fixture with a table entry, so each bad document gets its own named test and
// a fresh setup.
class BadInventoryTest : public SysapiTest, public ::testing::WithParamInterface<BadInventory> {};

TEST_P(BadInventoryTest, IsRefusedWithItsPositionAndTheInventoryStays)
{
    const BadInventory& bad = GetParam();
    // Filled beforehand, so a refusal that writes no message fails the checks below.
    char error[512] = "untouched";
    ASSERT_EQ(zusim_LoadInventoryJson(bad.json, error, sizeof error), -1);
    const std::string reported = error;
    // Searching backwards from position 0 can match only there, which makes this a test for the
    // prefix.
    EXPECT_EQ(reported.rfind(PositionOf(bad.json, bad.at), 0), 0u) << reported;
    // Only a part is compared, so the rest of the wording may change freely.
    EXPECT_NE(reported.find(bad.message), std::string::npos) << reported;

    Ref<IksSysFramework> framework = OpenFramework();
    EXPECT_EQ(Search(framework.get(), kLocal).size(), 9u)
        << "the built-in inventory is still in place";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInventoryTest, ::testing::ValuesIn(kBadInventories),
                         [](const ::testing::TestParamInfo<BadInventory>& info) {
                             // GoogleTest accepts only letters, digits and underscores here: "id
                             // not hex" becomes "id_not_hex".
                             std::string name;
                             // isalnum is undefined for negative values, which a plain char can
                             // have; hence the cast.
                             for (const char* c = info.param.what; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(InventoryTest, ErrorMessageIsCutToTheCallersBuffer)
{
    char error[8];
    ASSERT_EQ(zusim_LoadInventoryJson("[", error, sizeof error), -1);
    EXPECT_EQ(std::string(error), "line 1,");
    // A null document is refused with the same status as a bad one.
    EXPECT_EQ(zusim_LoadInventoryJson(nullptr, error, sizeof error), -1);
}

TEST_F(InventoryTest, ExampleFileIsAValidInventory)
{
    std::ifstream file(ZUSIM_EXAMPLE_INVENTORY);
    // A wrong path ends the test here and shows the path, instead of failing later as a syntax
    // error in empty text.
    ASSERT_TRUE(file) << ZUSIM_EXAMPLE_INVENTORY;
    std::stringstream text;
    text << file.rdbuf();
    char error[512] = "";
    EXPECT_EQ(zusim_LoadInventoryJson(text.str().c_str(), error, sizeof error), 0) << error;
}

}  // namespace
}  // namespace sysapitest
