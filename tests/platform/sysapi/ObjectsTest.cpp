// The library's objects: interfaces at their positions, reference counts,
// enumerators, property reads and the strings they hand out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

// Drives the library's objects through their binary interface and checks three things after each
// step: the status returned, the reference count, and the number of objects still alive. A test
// opens a framework, takes enumerators, items and property bags from it, and holds them in Ref and
// BStr owners that give them back on scope exit. Those owners are locals of the test body, so they
// have let go before TearDown counts the live objects. Raw pointers taken from an owner stay valid
// only while that owner keeps its reference.
class ObjectsTest : public SysapiTest {};

TEST_F(ObjectsTest, FrameworkCountsItsReferencesAcrossAllItsInterfaces)
{
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_TRUE(framework);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_FRAMEWORK), 1u);
    // AddRef and Release both return the count after the change; the RefCount helper relies on
    // this.
    EXPECT_EQ(framework->AddRef(), 2u);
    EXPECT_EQ(framework->Release(), 1u);

    for (const ZuIid* iid : {&IID_IUnknown, &IID_IksSysFramework, &IID_IksSysFramework2,
                             &IID_IksSysFramework3, &IID_IksSysFramework4, &IID_IksSysFramework5}) {
        // Declared inside the loop so its reference goes at the end of each pass: the count is 1 +
        // 1 = 2 for every identifier and does not climb.
        Ref<IUnknown> same;
        ASSERT_EQ(framework->QueryInterface(iid, same.receiveVoid()), zusys::kOk);
        EXPECT_EQ(static_cast<void*>(same.get()), static_cast<void*>(framework.get()));
        EXPECT_EQ(RefCount(framework.get()), 2u);
    }

    Ref<IksSysAuxiliary> auxiliary;
    ASSERT_EQ(framework->QueryInterface(&IID_IksSysAuxiliary, auxiliary.receiveVoid()), zusys::kOk);
    // The auxiliary interface has its own address within the same object, so a caller must query
    // for it; casting the framework pointer would reach the wrong table.
    EXPECT_NE(static_cast<void*>(auxiliary.get()), static_cast<void*>(framework.get()));
    EXPECT_EQ(RefCount(auxiliary.get()), 2u) << "one count behind both interface tables";
    Ref<IksSysFramework> back;
    // Querying back from the second interface must give the very pointer the test started with.
    ASSERT_EQ(auxiliary->QueryInterface(&IID_IksSysFramework, back.receiveVoid()), zusys::kOk);
    EXPECT_EQ(back.get(), framework.get());
    back.reset();
    auxiliary.reset();
    EXPECT_EQ(RefCount(framework.get()), 1u);

    // Starts as its own address, a non-null value, so the null check below proves that the refused
    // query cleared it.
    void* none = &none;
    EXPECT_EQ(framework->QueryInterface(&IID_IksSysPropertyBag, &none), zusys::kNoInterface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(RefCount(framework.get()), 1u);

    framework.reset();
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_FRAMEWORK), 0u);
}

// The number in each name is the position called. Null out pointers are passed on purpose: these
// positions answer kNotImplemented, not kPointer.
TEST_F(ObjectsTest, PositionsThePlugInDoesNotUseAnswerNotImplemented)
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysFramework5> extended;
    ASSERT_EQ(framework->QueryInterface(&IID_IksSysFramework5, extended.receiveVoid()), zusys::kOk);
    Ref<IksSysAuxiliary> auxiliary;
    ASSERT_EQ(framework->QueryInterface(&IID_IksSysAuxiliary, auxiliary.receiveVoid()), zusys::kOk);
    auto bags = SearchBags(framework.get(), kLocal);
    ASSERT_FALSE(bags.empty());
    // Borrowed from bags, which must outlive the calls below.
    IksSysPropertyBag* bag = bags[0].get();
    Ref<IksSysPropertyBagCollection> collection;
    ASSERT_EQ(zusysCreatePropertyBagCollection(collection.receive()), zusys::kOk);

    // The calls are wrapped so that they run in the loop, where a failure is reported with the
    // position's name. They capture the locals by reference and so must run within this scope.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
        {"framework 4", [&] { return extended->FindHardwareWithBag(kLocal, 0, bag, nullptr); }},
        {"framework 12", [&] { return extended->Invoke(); }},
        {"framework 21", [&] { return extended->Reserved21(); }},
        {"framework 27", [&] { return extended->ApplyFlag(1); }},
        {"framework 35", [&] { return extended->ListBags(kLocal, nullptr); }},
        {"framework 39", [&] { return extended->GetTextForNumber(kLocal, 0, nullptr); }},
        {"auxiliary 4", [&] { return auxiliary->GetAuxiliaryText(kLocal, 0, nullptr); }},
        {"property bag 3", [&] { return bag->Reserved3(); }},
        {"property bag 15", [&] { return bag->Reserved15(); }},
        {"property bag 19", [&] { return bag->Reserved19(); }},
        {"collection 4", [&] { return collection->Reserved4(); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), zusys::kNotImplemented) << name;
}

TEST_F(ObjectsTest, ItemEnumeratorHandsOutNewItemsUntilItRunsOut)
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> enumerator;
    ASSERT_EQ(framework->FindHardware(kLocal, enumerator.receive()), zusys::kOk);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_ITEM_ENUMERATOR), 1u);

    IUnknown* items[16] = {};
    // A value no call here would give, so the check shows that Next wrote the count.
    uint32_t fetched = 99;
    ASSERT_EQ(enumerator->Next(2, items, &fetched), zusys::kOk);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_ITEM), 2u);
    EXPECT_EQ(RefCount(items[0]), 1u) << "each item carries the receiver's one reference";

    // The built-in inventory has nine items: seven remain.
    ASSERT_EQ(enumerator->Next(16, items + 2, &fetched), zusys::kFalse);
    // A short batch still delivers: kFalse comes with the seven items that were left, in items[2]
    // to items[8]. A caller that treats kFalse as "nothing" would leak them.
    EXPECT_EQ(fetched, 7u);
    EXPECT_EQ(enumerator->Next(1, items + 9, &fetched), zusys::kFalse);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(items[9], nullptr);

    // The array holds raw pointers, so all 2 + 7 = 9 references are given back by hand.
    for (int i = 0; i < 9; ++i) items[i]->Release();
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_ITEM), 0u);
    // The enumerator is already exhausted, yet a null array answers kPointer and not kFalse: the
    // argument is checked first.
    EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), zusys::kPointer);
}

TEST_F(ObjectsTest, OnlyItemsWithAPropertyBagAnswerForIt)
{
    Ref<IksSysFramework> framework = OpenFramework();
    auto items = Search(framework.get(), kLocal);
    ASSERT_EQ(items.size(), 9u);
    // The last item of the built-in inventory is the one without a bag; the test depends on that
    // order.
    IUnknown* bagless = items.back().get();

    void* bag = &bag;
    EXPECT_EQ(bagless->QueryInterface(&IID_IksSysPropertyBag, &bag), zusys::kNoInterface);
    EXPECT_EQ(bag, nullptr);
    Ref<IUnknown> identity;
    EXPECT_EQ(bagless->QueryInterface(&IID_IUnknown, identity.receiveVoid()), zusys::kOk);
    EXPECT_EQ(identity.get(), bagless);

    Ref<IksSysPropertyBag> first = BagOf(items.front().get());
    ASSERT_TRUE(first);
    // Item and bag share one address and one count: one reference is held by items, the other by
    // first.
    EXPECT_EQ(static_cast<void*>(first.get()), static_cast<void*>(items.front().get()));
    EXPECT_EQ(RefCount(first.get()), 2u);
}

TEST_F(ObjectsTest, PropertyReadsAnswerByPresenceAndType)
{
    // One property of each type, with 0x13 left out to serve as the absent one.
    ASSERT_EQ(zusim_LoadInventoryJson(R"({"targets": {"t": [{"name": "a", "properties": {
                 "0x10": {"int32": -7}, "0x11": {"uint32": "0xFFFFFFFF"}, "0x12": {"text": "x"}}}]}})",
                                      nullptr, 0),
              0);
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), L"t");
    ASSERT_EQ(bags.size(), 1u);
    IksSysPropertyBag* bag = bags[0].get();

    EXPECT_EQ(bag->HasProperty(0x10), zusys::kOk);
    // Absence is an ordinary answer here, kFalse, whereas reading the same property below fails
    // with kFail.
    EXPECT_EQ(bag->HasProperty(0x13), zusys::kFalse);

    int32_t i32 = 0;
    uint32_t u32 = 0;
    BStr text;
    EXPECT_EQ(bag->GetInt32(0x10, &i32), zusys::kOk);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(bag->GetUInt32(0x11, &u32), zusys::kOk);
    EXPECT_EQ(u32, 0xFFFFFFFFu);

    struct Case {
        const char* what;
        std::function<int32_t()> read;
        int32_t status;
    };
    // Absent gives kFail, a different stored type kInvalidArg, and a null out pointer kPointer.
    // Nothing is converted: the int32 -7 is refused as a uint32.
    const Case cases[] = {
        {"absent int32", [&] { return bag->GetInt32(0x13, &i32); }, zusys::kFail},
        {"absent text", [&] { return bag->GetText(0x13, text.receive()); }, zusys::kFail},
        {"int32 read as uint32", [&] { return bag->GetUInt32(0x10, &u32); }, zusys::kInvalidArg},
        {"text read as int32", [&] { return bag->GetInt32(0x12, &i32); }, zusys::kInvalidArg},
        {"uint32 read as text", [&] { return bag->GetText(0x11, text.receive()); },
         zusys::kInvalidArg},
        {"null int32 out", [&] { return bag->GetInt32(0x10, nullptr); }, zusys::kPointer},
        {"null text out", [&] { return bag->GetText(0x12, nullptr); }, zusys::kPointer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(), c.status) << c.what;
        EXPECT_EQ(text.get(), nullptr) << c.what << ": a failed read hands out no string";
    }
    // None of the text reads above succeeded, so the library has no string to account for.
    EXPECT_EQ(zusim_BStrsHandedOut(), 0u);
}

TEST_F(ObjectsTest, TextComesOutAsAMallocedLengthPrefixedStringForTheReceiver)
{
    // The raw literal leaves the escapes to the JSON parser. The surrogate pair becomes a single
    // wchar_t, so the units are a, NUL, b, U+00E9 and U+1F600: five.
    ASSERT_EQ(zusim_LoadInventoryJson(R"({"targets": {"t": [{"name": "a", "properties": {
                 "0x1": {"text": "a\u0000b\u00e9\ud83d\ude00"}, "0x2": {"text": ""}}}]}})",
                                      nullptr, 0),
              0);
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), L"t");
    ASSERT_EQ(bags.size(), 1u);

    BStr text;
    ASSERT_EQ(bags[0]->GetText(0x1, text.receive()), zusys::kOk);
    EXPECT_EQ(text.LengthWord(), 5u) << "the length word counts units, NULs included";
    // The explicit 5 is needed because a wstring built from the bare literal would stop at the
    // embedded NUL.
    EXPECT_EQ(text.Text(), std::wstring(L"a\0b\u00e9\U0001F600", 5));
    EXPECT_EQ(text.get()[5], L'\0') << "terminated after the counted units";

    BStr empty;
    ASSERT_EQ(bags[0]->GetText(0x2, empty.receive()), zusys::kOk);
    // LengthWord also returns 0 for a null pointer, so only this check tells an empty string from
    // none.
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.LengthWord(), 0u);
    EXPECT_EQ(zusim_BStrsHandedOut(), 2u);
}

TEST_F(ObjectsTest, CollectionKeepsAReferenceToEachBagUntilItGoes)
{
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), kLocal);
    ASSERT_FALSE(bags.empty());

    Ref<IksSysPropertyBagCollection> collection;
    ASSERT_EQ(zusysCreatePropertyBagCollection(collection.receive()), zusys::kOk);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_COLLECTION), 1u);
    EXPECT_EQ(collection->AddBag(bags[0].get()), zusys::kOk);
    EXPECT_EQ(collection->AddBag(bags[0].get()), zusys::kOk);
    // The same bag added twice is counted twice: one reference in bags plus two in the collection.
    EXPECT_EQ(RefCount(bags[0].get()), 3u);
    EXPECT_EQ(collection->AddBag(nullptr), zusys::kPointer);

    Ref<IksSysPropertyBagCollection> again;
    EXPECT_EQ(collection->QueryInterface(&IID_IksSysPropertyBagCollection, again.receiveVoid()),
              zusys::kOk);
    // Dropping the second reference leaves the collection alive; the next reset drops the last
    // one, and with it both references to the bag.
    again.reset();
    collection.reset();
    EXPECT_EQ(RefCount(bags[0].get()), 1u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_COLLECTION), 0u);
}

TEST_F(ObjectsTest, EntriesRefuseANullOutPointer)
{
    EXPECT_EQ(zusysInstantiateFramework2(1, 1, nullptr), zusys::kPointer);
    EXPECT_EQ(zusysCreatePropertyBagCollection(nullptr), zusys::kPointer);
    // The refused calls must not leave a half-made object behind.
    EXPECT_EQ(zusim_LiveTotal(), 0u);
}

}  // namespace
}  // namespace sysapitest
