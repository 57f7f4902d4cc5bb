// The binary interface of the system library as this client declares it:
// every vtable position, every interface identifier, the import record, and
// the slots of the framework handle's own interface.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "sysclient/framework/Framework.h"
#include "sysclient/framework/FrameworkHandle.h"
#include "sysapi/SysApi.h"
#include "tests/sysclient/fake/VtableSlot.h"

namespace sysclient {
namespace {

using fake::VtableSlot;

// Pairs the position worked out from a member pointer with the one written in the table. The name
// is there for the failure message.
struct Slot {
    const char* method;
    long actual;
    long expected;
};

// Expands to a braced Slot whose name is spelled from the macro's arguments. The method must not
// be overloaded, because &Class::Method would then be ambiguous.
#define SLOT(Class, Method, position)                             \
    Slot                                                          \
    {                                                             \
#Class "::" #Method, VtableSlot(&Class::Method), position \
    }

// Uses EXPECT_EQ and not ASSERT_EQ, so one run lists every position that has moved instead of
// stopping at the first.
void ExpectSlots(std::initializer_list<Slot> slots)
{
    for (const Slot& slot : slots) EXPECT_EQ(slot.actual, slot.expected) << slot.method;
}

TEST(SysApiLayoutTest, FrameworkAndExtensionPositions)
{
    // IUnknown takes positions 0 to 2 and the framework goes on from 3. Each numbered extension
    // continues where the one before it ends: 28, 35, 37 and 38. The reserved methods hold places;
    // without Reserved18 to Reserved21, GetText would slide from 22 to 18 and calls would reach
    // the wrong function. The auxiliary interface starts again at 3, so it is not part of that
    // chain. The fake's call records and statusAt use the same numbers.
    ExpectSlots({
        SLOT(IUnknown, QueryInterface, 0),
        SLOT(IUnknown, AddRef, 1),
        SLOT(IUnknown, Release, 2),
        SLOT(IksSysFramework, FindHardware, 3),
        SLOT(IksSysFramework, FindHardwareWithBag, 4),
        SLOT(IksSysFramework, ListStrings, 5),
        SLOT(IksSysFramework, GetPropertyBag, 6),
        SLOT(IksSysFramework, ListInterfaces, 7),
        SLOT(IksSysFramework, RegisterNotification, 8),
        SLOT(IksSysFramework, ApplyValueList, 9),
        SLOT(IksSysFramework, NewPropertyBag, 10),
        SLOT(IksSysFramework, ApplyTextNumber, 11),
        SLOT(IksSysFramework, Invoke, 12),
        SLOT(IksSysFramework, QueryTextPair, 13),
        SLOT(IksSysFramework, QueryBag, 14),
        SLOT(IksSysFramework, ApplyTextTriple, 15),
        SLOT(IksSysFramework, GetBagText, 16),
        SLOT(IksSysFramework, ApplyTextFlag, 17),
        SLOT(IksSysFramework, Reserved18, 18),
        SLOT(IksSysFramework, Reserved19, 19),
        SLOT(IksSysFramework, Reserved20, 20),
        SLOT(IksSysFramework, Reserved21, 21),
        SLOT(IksSysFramework, GetText, 22),
        SLOT(IksSysFramework, ApplyTextsAndBag, 23),
        SLOT(IksSysFramework, ApplyTexts, 24),
        SLOT(IksSysFramework, ApplyTextPair, 25),
        SLOT(IksSysFramework, QueryTextValue, 26),
        SLOT(IksSysFramework, ApplyFlag, 27),
        SLOT(IksSysFramework2, QueryBagFlags, 28),
        SLOT(IksSysFramework2, Reserved29, 29),
        SLOT(IksSysFramework2, Reserved30, 30),
        SLOT(IksSysFramework2, Reserved31, 31),
        SLOT(IksSysFramework2, Reserved32, 32),
        SLOT(IksSysFramework2, QueryTextBag, 33),
        SLOT(IksSysFramework2, QueryTextNumber, 34),
        SLOT(IksSysFramework3, ListBags, 35),
        SLOT(IksSysFramework3, Import, 36),
        SLOT(IksSysFramework4, QueryExtended, 37),
        SLOT(IksSysFramework5, GetTextForPair, 38),
        SLOT(IksSysFramework5, GetTextForNumber, 39),
        SLOT(IksSysAuxiliary, Reserved3, 3),
        SLOT(IksSysAuxiliary, GetAuxiliaryText, 4),
    });
}

TEST(SysApiLayoutTest, ItemBagCollectionAndSinkPositions)
{
    // Each of these interfaces begins its own methods at 3, right after those of IUnknown. In the
    // bag, the reserved runs 5 to 15 and 18 to 19 keep GetInt32 at 16 and GetText at 20.
    ExpectSlots({
        SLOT(IksSysEnumItem, Next, 3),
        SLOT(IksSysEnumStringList, Next, 3),
        SLOT(IksSysPropertyBag, Reserved3, 3),
        SLOT(IksSysPropertyBag, HasProperty, 4),
        SLOT(IksSysPropertyBag, Reserved5, 5),
        SLOT(IksSysPropertyBag, Reserved6, 6),
        SLOT(IksSysPropertyBag, Reserved7, 7),
        SLOT(IksSysPropertyBag, Reserved8, 8),
        SLOT(IksSysPropertyBag, Reserved9, 9),
        SLOT(IksSysPropertyBag, Reserved10, 10),
        SLOT(IksSysPropertyBag, Reserved11, 11),
        SLOT(IksSysPropertyBag, Reserved12, 12),
        SLOT(IksSysPropertyBag, Reserved13, 13),
        SLOT(IksSysPropertyBag, Reserved14, 14),
        SLOT(IksSysPropertyBag, Reserved15, 15),
        SLOT(IksSysPropertyBag, GetInt32, 16),
        SLOT(IksSysPropertyBag, GetUInt32, 17),
        SLOT(IksSysPropertyBag, Reserved18, 18),
        SLOT(IksSysPropertyBag, Reserved19, 19),
        SLOT(IksSysPropertyBag, GetText, 20),
        SLOT(IksSysPropertyBagCollection, Reserved3, 3),
        SLOT(IksSysPropertyBagCollection, Reserved4, 4),
        SLOT(IksSysPropertyBagCollection, AddBag, 5),
        SLOT(IksSysNotificationHandler, Notify, 3),
    });
}

// After the destructor's two slots, the operations in their documented order.
TEST(SysApiLayoutTest, FrameworkHandleOperationSlots)
{
    // The slots belong to a concrete instance of the template, here the one for PropertyBagHandle.
    typedef Framework<PropertyBagHandle> F;
    // These numbers are independent of the library's positions: NewPropertyBag is 2 here and 10
    // there, and GetText is 18 here and 22 there because the handle has no reserved slots. The
    // last row repeats GetAuxiliaryText on the derived class and shows that it overrides slot 32
    // and does not open a new one.
    ExpectSlots({
        SLOT(F, NewPropertyBag, 2),
        SLOT(F, FindHardware, 3),
        SLOT(F, FindHardwareWithBag, 4),
        SLOT(F, ListStrings, 5),
        SLOT(F, GetPropertyBag, 6),
        SLOT(F, ListInterfaces, 7),
        SLOT(F, RegisterNotification, 8),
        SLOT(F, UnregisterNotification, 9),
        SLOT(F, ApplyValueList, 10),
        SLOT(F, ApplyTextNumber, 11),
        SLOT(F, Invoke, 12),
        SLOT(F, QueryTextPair, 13),
        SLOT(F, QueryBag, 14),
        SLOT(F, ApplyTextTriple, 15),
        SLOT(F, GetBagText, 16),
        SLOT(F, ApplyTextFlag, 17),
        SLOT(F, GetText, 18),
        SLOT(F, ApplyTextsAndBag, 19),
        SLOT(F, ApplyTexts, 20),
        SLOT(F, ApplyTextPair, 21),
        SLOT(F, QueryTextValue, 22),
        SLOT(F, ApplyFlag, 23),
        SLOT(F, QueryBagFlags, 24),
        SLOT(F, QueryTextBag, 25),
        SLOT(F, QueryTextNumber, 26),
        SLOT(F, ListBags, 27),
        SLOT(F, Import, 28),
        SLOT(F, QueryExtended, 29),
        SLOT(F, GetTextForPair, 30),
        SLOT(F, GetTextForNumber, 31),
        SLOT(F, GetAuxiliaryText, 32),
        SLOT(FrameworkHandle<PropertyBagHandle>, GetAuxiliaryText, 32),
    });
}

// Writes an identifier in the usual 8-4-4-4-12 form with lower-case digits, so the expected texts
// must be lower case too. Zero padding keeps every group at full width, as in "004b2779". The
// result has 36 characters and a terminator, which fits the buffer of 40.
std::string Text(const ZuIid& iid)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", iid.data1,
                  iid.data2, iid.data3, iid.data4[0], iid.data4[1], iid.data4[2], iid.data4[3],
                  iid.data4[4], iid.data4[5], iid.data4[6], iid.data4[7]);
    return text;
}

TEST(SysApiLayoutTest, InterfaceIdentifiersAreTheLibrarysOwn)
{
    const struct {
        // Refers to the declared constant itself, so no copy stands between the test and the
        // identifier the client uses.
        const ZuIid& iid;
        const char* text;
    } cases[] = {
        {IID_IUnknown, "00000000-0000-0000-c000-000000000046"},
        {IID_IksSysFramework, "67ab99eb-7592-4b6a-bfaf-928de8199ae5"},
        {IID_IksSysFramework2, "004b2779-7461-41a6-9727-bc8e42ee384e"},
        {IID_IksSysFramework3, "127b90ff-88a5-4d44-aa2a-47b394c5af5c"},
        {IID_IksSysFramework4, "3a715b79-befa-4bcd-9d1a-9d021c171cf2"},
        {IID_IksSysFramework5, "ed46dbd8-659f-4149-8f49-d7fee81b0b9a"},
        {IID_IksSysAuxiliary, "037a197f-187a-482e-ab4f-b7be3cc48803"},
        {IID_IksSysEnumItem, "2dded5a9-948c-49ef-be07-dda034fb6f66"},
        {IID_IksSysEnumStringList, "b60b4fa1-2c52-4b76-b47c-a82a6491066f"},
        {IID_IksSysPropertyBag, "80393efd-3696-4ae8-90fb-75f28104b695"},
        {IID_IksSysPropertyBagCollection, "9dc10f6e-536f-4a79-bf8c-0b5daa619b6c"},
        {IID_IksSysNotificationHandler, "0f2cabf2-72f6-4823-be85-61c05a392bfb"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.iid), c.text);
    // Text() reads field by field and would not notice a gap between the fields. Comparing raw
    // memory shows that data4 begins at byte 8, where 0xC0 is expected, and that its last byte is
    // byte 15.
    const unsigned char unknownBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(&IID_IUnknown, unknownBytes, 16), 0)
        << "little-endian fields, then data4";
}

TEST(SysApiLayoutTest, ImportRecordHoldsTheFirstFieldTwiceThenTheValue)
{
    // The library receives the records as an array with a count, so the offsets and the total size
    // both matter. With 24 bytes per record the second one starts at byte 24; any other size would
    // make every record after the first unreadable.
    EXPECT_EQ(offsetof(ImportRecord, first), 0u);
    EXPECT_EQ(offsetof(ImportRecord, firstAgain), 8u);
    EXPECT_EQ(offsetof(ImportRecord, value), 16u);
    EXPECT_EQ(sizeof(ImportRecord), 24u);
}

}  // namespace
}  // namespace sysclient
