// The result array as the host receives it: block size, slot order, the
// attributes of each slot in the order they were set, and the host strings
// made on the way.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "PluginHarness.h"
#include "platform/host/runtime/HostControl.h"

namespace horlotest {
namespace {

// Slot 0 up to slot N-1 hold the names; this pair closes the array even when there are none. The
// attributes are compared in order, so "g" has to come before "id" here, and the second slot has
// no "g" at all.
const Element kFirstTrailing = {"g=0xffffffff", "id=0xffffffff", "f=0x30000"};
const Element kSecondTrailing = {"id=0x3", "f=0x30000"};

class ResultArrayTest : public PluginTest {
protected:
    // The array that the first complete list of the target comes in.
    ResultArray ArrayFor(const std::vector<nlohmann::json>& items)
    {
        LoadItems(items);
        SetUrl(1, "horlo://localhost");
        ListAfterRefresh(1);
        return ReadResultArray(array());
    }
};

TEST_F(ResultArrayTest, NamesInByteOrderThenTheTrailingPair)
{
    struct Case {
        const char* what;
        std::vector<nlohmann::json> items;
        std::vector<Element> slots;
    };
    // The items are loaded as b, c, a, so neither load order nor id order gives the expected
    // result. Byte order does: 'C' (0x43) sorts before 'c' (0x63), and "clock" comes before
    // "clock-2" because it is a prefix of it.
    const Case cases[] = {
        {"no names", {}, {kFirstTrailing, kSecondTrailing}},
        {"one name",
         {Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")})},
         {{"n=horlo://localhost/system", "f=0x30000"}, kFirstTrailing, kSecondTrailing}},
        {"three names, sorted byte-wise",
         {Item("b", {Eligible(), ProductCode(0x7005), OwnName("clock")}),
          Item("c", {Eligible(), ProductCode(0x70AD), OwnName("Clock")}),
          Item("a", {Eligible(), ProductCode(0x71E9), OwnName("clock-2")})},
         {{"n=Clock", "f=0x30000"},
          {"n=clock", "f=0x30000"},
          {"n=clock-2", "f=0x30000"},
          kFirstTrailing,
          kSecondTrailing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultArray result = ArrayFor(c.items);
        EXPECT_EQ(static_cast<int32_t>(c.slots.size()), result.count);
        EXPECT_EQ(c.slots, result.slots) << "the block holds exactly N + 2 slots";
        WbhostHandleRecord outstanding[16];
        const size_t n = wbhost_LedgerOutstanding(outstanding, 16);
        // The loop below reads n records from a buffer of 16, so a larger n has to stop the test
        // here.
        ASSERT_LE(n, 16u);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_STREQ("HostAllocZeroedHandle", outstanding[i].madeBy) << "only arrays are left";
            if (outstanding[i].handle == array()) {
                // Eight bytes for each slot and eight more for the block: no names give 2 slots
                // and 24 bytes, three names give 5 slots and 48 bytes.
                EXPECT_EQ(8 * c.slots.size() + 8, outstanding[i].size);
            }
        }
        Release(1);
    }
}

TEST_F(ResultArrayTest, NamesTravelInTheHostsSystemEncoding)
{
    const ResultArray result = ArrayFor(
        {Item("d", {Eligible(), ProductCode(0x7588), OwnName("Zeitgeber-\xC3\xA9\xE2\x82\xAC")})});
    ASSERT_EQ(3, result.count);
    WbhostAttr attrs[4];
    size_t count = 0;
    ASSERT_EQ(WBHOST_STATUS_OK, wbhost_ReadElement(array(), 0, attrs, 4, &count));
    ASSERT_EQ(2u, count);
    // U+00E9 becomes the single byte E9, while U+20AC has no counterpart in the host's encoding
    // and becomes '?'. The bytes are compared by their length, not up to a terminator.
    EXPECT_EQ("Zeitgeber-\xE9?",
              std::string(reinterpret_cast<const char*>(attrs[0].bytes), attrs[0].length));
}

TEST_F(ResultArrayTest, ANameConvertedToANullHandleHasOnlyItsFlags)
{
    LoadItems({Item("a", {Eligible(), ProductCode(0x7005), OwnName("A")}),
               Item("b", {Eligible(), ProductCode(0x70AD), OwnName("B")})});
    SetUrl(1, "horlo://localhost");
    ListAfterRefresh(1);
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    // Armed only after the first list is out, so the failed conversion falls into building the
    // next array, where it hits the first name, "A".
    ASSERT_EQ(0, wbhost_InjectFault(WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FAULT_NULL_HANDLE, 1));
    CallUntilNewList(1);
    const ResultArray result = ReadResultArray(array());
    // The slot of the failed name is kept: two names and the trailing pair still make 4, and "B"
    // stays in slot 1.
    EXPECT_EQ(4, result.count);
    EXPECT_EQ((std::vector<Element>{
                  {"f=0x30000"}, {"n=B", "f=0x30000"}, kFirstTrailing, kSecondTrailing}),
              result.slots);
}

}  // namespace
}  // namespace horlotest
