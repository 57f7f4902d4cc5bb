// Draining of item enumerators by the searches, and the import operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sysclient/ImportException.h"
#include "tests/sysclient/fake/FakeEnumItem.h"
#include "tests/sysclient/fake/FakePlainItem.h"
#include "tests/sysclient/fake/Render.h"
#include "tests/sysclient/framework/FrameworkFixture.h"

namespace sysclient {
namespace {

using fake::ItemRound;

std::vector<std::string> Names(const std::vector<PropertyBagHandle>& bags)
{
    std::vector<std::string> names;
    for (const PropertyBagHandle& bag : bags) names.push_back(fake::Name(bag.get()));
    return names;
}

// A null item is kept in the list and shows as "null", so lists that contain empty entries can be
// compared as well.
std::vector<std::string> Names(const ItemReferences& items)
{
    std::vector<std::string> names;
    for (const ComRef<IUnknown>& item : items) names.push_back(fake::Name(item.get()));
    return names;
}

class HardwareSearchTest : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // The failing query still hands out a reference, so the search has to release it as well
        // as skip the bag.
        refusing.queryStatus = zusys::kFail;
        // Status 1 is not negative and therefore counts as success for a query, although the same
        // value from Next ends the enumeration.
        saysMore.queryStatus = 1;
    }

    // Going through IksSysPropertyBag settles which base pointer stands for the bag, so the
    // address put into a round can later be compared with the address delivered.
    IUnknown* Item(fake::FakeBag& bag) { return static_cast<IksSysPropertyBag*>(&bag); }

    fake::FakeBag one{"one"};
    fake::FakeBag two{"two"};
    fake::FakeBag three{"three"};
    fake::FakePlainItem plain{"plain"};
    fake::FakePlainItem nullAnswer{"null-answer", true};
    fake::FakeBag refusing{"refusing"};   // answers its bag with a failure
    fake::FakeBag saysMore{"says-more"};  // answers its bag with status 1
};

TEST_F(HardwareSearchTest, CollectBagsDrainsUntilNextReturnsNonZero)
{
    const struct {
        const char* name;
        // Each round is the status and the item that one call to Next answers with.
        std::vector<ItemRound> rounds;
        std::vector<std::string> listed;
        // Once its rounds are used up, the fake ends the enumeration itself. Three successful
        // rounds therefore need 4 calls, while a list whose third round fails stops after 3.
        std::size_t nextCalls;
    } cases[] = {
        {"an item without a bag is skipped",
         {{0, Item(one)}, {0, &plain}, {0, Item(three)}},
         {"one", "three"},
         4},
        {"first Next returns 1", {{1, nullptr}}, {}, 1},
        {"third Next fails",
         {{0, Item(one)}, {0, Item(two)}, {zusys::kFail, Item(three)}},
         {"one", "two"},
         3},
        {"a round without item is followed by another", {{0, nullptr}, {0, Item(one)}}, {"one"}, 3},
        {"the same item twice is listed twice",
         {{0, Item(one)}, {0, Item(one)}},
         {"one", "one"},
         3},
        {"a bag answered with null is skipped", {{0, &nullAnswer}, {0, Item(two)}}, {"two"}, 3},
        {"a bag answered with a failure is released and skipped",
         {{0, Item(refusing)}, {0, Item(two)}},
         {"two"},
         3},
        {"a bag answered with status 1 is listed", {{0, Item(saysMore)}}, {"says-more"}, 2},
        {"an item left by a round with status 1 is released",
         {{0, Item(one)}, {1, Item(two)}},
         {"one"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeEnumItem items("items", c.rounds);
        framework.items = &items;
        {
            const boost::shared_ptr<Handle> handle = Open();
            const std::vector<PropertyBagHandle> found = handle->FindHardware("t");
            EXPECT_EQ(Names(found), c.listed);
            int listedReferences = 0;
            // Sums the references on all bags while the result is still alive. The sum must equal
            // the length of the list: a bag listed twice counts 2, and a bag that was skipped or
            // came with a non-zero status counts 0. A leaked reference would make the sum too
            // large.
            for (fake::FakeBag* bag : {&one, &two, &three, &refusing, &saysMore})
                listedReferences += bag->references();
            EXPECT_EQ(listedReferences, static_cast<int>(c.listed.size()))
                << "one reference per element";
            // Items are fetched one at a time, and nothing is asked after the first non-zero
            // status.
            EXPECT_EQ(items.calls, std::vector<std::string>(c.nextCalls, "Next(1,out,out)"));
        }
        EXPECT_NO_OUTSTANDING_REFERENCES();
    }
}

// Runs the same rounds through all three searches that return bags. ListBags belongs here although
// it is reached through an extension interface. The plain item in the middle shows that each of
// them skips what has no bag and carries on.
TEST_F(HardwareSearchTest, EveryBagSearchDrainsItsEnumeratorTheSameWay)
{
    const struct {
        const char* name;
        std::function<std::vector<PropertyBagHandle>(Handle&, const PropertyBagHandle&)> call;
    } searches[] = {
        {"FindHardware", [](Handle& h, const PropertyBagHandle&) { return h.FindHardware("t"); }},
        {"FindHardwareWithBag",
         [](Handle& h, const PropertyBagHandle& b) { return h.FindHardwareWithBag("t", 1, b); }},
        {"ListBags", [](Handle& h, const PropertyBagHandle&) { return h.ListBags("t"); }},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.name);
        fake::FakeEnumItem items("items", {{0, Item(one)}, {0, &plain}, {0, Item(two)}});
        framework.items = &items;
        {
            const boost::shared_ptr<Handle> handle = Open();
            const PropertyBagHandle bagHandle(&bag);
            EXPECT_EQ(Names(search.call(*handle, bagHandle)),
                      (std::vector<std::string>{"one", "two"}));
        }
        EXPECT_NO_OUTSTANDING_REFERENCES();
    }
}

TEST_F(HardwareSearchTest, AFailingSearchLeavesTheEnumeratorUntouched)
{
    fake::FakeEnumItem items("items", {{0, Item(one)}});
    framework.items = &items;
    // Position 3 is FindHardware. The value has its top bit set, so as a signed number it is
    // negative, which marks a failure. Using a code other than kFail shows that the exception
    // carries the status it was given.
    framework.statusAt[3] = static_cast<int32_t>(0x80070005u);
    {
        const boost::shared_ptr<Handle> handle = Open();
        try {
            handle->FindHardware("t");
            ADD_FAILURE() << "nothing thrown";
        } catch (const HResultException& e) {
            EXPECT_EQ(e.record().code, static_cast<int32_t>(0x80070005u));
            EXPECT_EQ(e.diagnosticJson(), FrameworkSite(230));
        }
    }
    // The status is checked before any draining, so Next is not called even though an enumerator
    // was available.
    EXPECT_TRUE(items.calls.empty());
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(HardwareSearchTest, ListInterfacesKeepsItemsAsDelivered)
{
    // Covers a plain item, a round without an item, a bag, and a failing round that still carries
    // an item. The first three are kept, the empty one included, while the bag searches would drop
    // both the plain item and the empty round. The fourth ends the list, and its item must be
    // released.
    fake::FakeEnumItem items(
        "items", {{0, &plain}, {0, nullptr}, {0, Item(one)}, {zusys::kFail, Item(two)}});
    framework.items = &items;
    {
        const boost::shared_ptr<Handle> handle = Open();
        const ItemReferences found = handle->ListInterfaces("t");
        EXPECT_EQ(Names(found), (std::vector<std::string>{"plain", "null", "one"}));
        EXPECT_EQ(found[2].get(), Item(one)) << "not asked for another interface";
        // The list holds the sole reference to each item, so taking the items over did not add a
        // second one.
        EXPECT_EQ(plain.references(), 1);
        EXPECT_EQ(one.references(), 1);
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

class ImportTest : public HardwareSearchTest {
protected:
    void SetUp() override
    {
        HardwareSearchTest::SetUp();
        // Collections are handed out in this order: the first list of bags fills "first" and the
        // second fills "second".
        fake::SysApi().collections = {&first, &second};
    }

    fake::FakeCollection first{"first"};
    fake::FakeCollection second{"second"};
    fake::FakePlainItem stale{"stale"};
};

TEST_F(ImportTest, SendsBothCollectionsAndTheRecordsAndDeliversTheItems)
{
    fake::FakeEnumItem items("items", {{0, &plain}, {0, Item(three)}});
    framework.items = &items;
    // The value the fake writes back. The call below sends 0, so a true afterwards can only come
    // from the library.
    framework.importInOut = 1;
    {
        const boost::shared_ptr<Handle> handle = Open();
        const std::vector<PropertyBagHandle> firstBags = {PropertyBagHandle(&one),
                                                          PropertyBagHandle(&two)};
        const std::vector<PropertyBagHandle> secondBags = {PropertyBagHandle(&three)};
        // The middle number of an entry does not reach the library: {1, 99, 9} is sent as {1,1,9},
        // with the first number repeated. The second entry starts with a 40-bit number,
        // 1099511627775, which would not survive a cut to 32 bits.
        const std::vector<ImportEntry> entries = {{1, 99, 9}, {0xFFFFFFFFFFull, 98, 4}};
        bool inOut = false;
        ItemReferences results = {ComRef<IUnknown>::Share(&stale)};
        handle->Import("t", firstBags, &secondBags, 15, entries, false, inOut, results);
        EXPECT_EQ(
            framework.calls,
            std::vector<std::string>{
                "36(t,first,second,15,2,[{1,1,9},{1099511627775,1099511627775,4}],0,in=0,out)"});
        // Each bag is added with its own call to position 5, in the order of the caller's list.
        EXPECT_EQ(first.calls, (std::vector<std::string>{"5(one)", "5(two)"}));
        EXPECT_EQ(second.calls, std::vector<std::string>{"5(three)"});
        EXPECT_EQ(Names(results), (std::vector<std::string>{"plain", "three"}));
        EXPECT_EQ(stale.references(), 0) << "the caller's old results are released";
        EXPECT_TRUE(inOut);
        // Checked while the handle is still open, so the release is tied to the call and not to
        // the end of the handle.
        EXPECT_EQ(first.references(), 0) << "collections are released when the call ends";
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(ImportTest, AFailingImportStillDeliversAndTheExceptionHoldsTheItems)
{
    fake::FakeEnumItem items("items", {{0, &plain}, {0, Item(one)}});
    framework.items = &items;
    framework.importInOut = 1;
    // Position 36 is Import; the enumerator and the in-out value are delivered despite this
    // status.
    framework.statusAt[36] = zusys::kFail;
    {
        const boost::shared_ptr<Handle> handle = Open();
        bool inOut = false;
        ItemReferences results;
        try {
            handle->Import("t", {}, nullptr, 0, {}, true, inOut, results);
            ADD_FAILURE() << "nothing thrown";
        } catch (const ImportException& e) {
            EXPECT_EQ(e.record().code, zusys::kFail);
            EXPECT_EQ(e.diagnosticJson(), FrameworkSite(666));
            EXPECT_EQ(Names(e.items()), (std::vector<std::string>{"plain", "one"}));
            // The caller's list was filled before the throw, and the exception keeps references of
            // its own. Once the handler is left the exception is destroyed, and the count falls
            // from 2 to 1.
            EXPECT_EQ(plain.references(), 2) << "the caller's and the exception's";
        }
        EXPECT_EQ(Names(results), (std::vector<std::string>{"plain", "one"}));
        EXPECT_EQ(plain.references(), 1);
        EXPECT_TRUE(inOut);
        // An empty first list still produces a collection, whereas a null pointer for the second
        // list is sent as null.
        EXPECT_EQ(framework.calls,
                  std::vector<std::string>{"36(t,first,null,0,0,null,1,in=0,out)"});
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(ImportTest, AFailingCollectionEndsTheImportBeforeTheLibraryCall)
{
    // Makes the creation of a collection fail, which comes before any work with the library.
    fake::SysApi().collectionStatus = zusys::kFail;
    {
        const boost::shared_ptr<Handle> handle = Open();
        bool inOut = true;
        ItemReferences results = {ComRef<IUnknown>::Share(&stale)};
        try {
            handle->Import("t", {PropertyBagHandle(&one)}, nullptr, 0, {}, false, inOut, results);
            ADD_FAILURE() << "nothing thrown";
        } catch (const HResultException& e) {
            // There are no items to carry at this point, so the plain exception type is expected
            // and not ImportException.
            EXPECT_EQ(typeid(e), typeid(HResultException));
            EXPECT_EQ(e.diagnosticJson(), FrameworkSite(772));
        }
        EXPECT_TRUE(first.calls.empty());
        EXPECT_EQ(Names(results), std::vector<std::string>{"stale"}) << "results untouched";
        EXPECT_TRUE(inOut);
    }
    EXPECT_TRUE(framework.calls.empty());
    // Even the extension interface has not been asked for, so the collections are built before
    // that query.
    EXPECT_TRUE(framework.queries.empty());
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(ImportTest, ACollectionWithoutItsInterfaceIsSentAsNull)
{
    const struct {
        const char* name;
        bool answers;
        // In the second case a reference arrives together with a failing status. It must be
        // released and not sent.
        int32_t status;
    } refusals[] = {
        {"not answered", false, zusys::kOk},
        {"answered with a failure and a reference", true, zusys::kFail},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        first.answersCollection = refusal.answers;
        first.queryStatus = refusal.status;
        // The fakes are members and outlive a round, so their records are cleared and the
        // collection is offered anew each time.
        first.calls.clear();
        framework.calls.clear();
        fake::SysApi().collections = {&first};
        {
            const boost::shared_ptr<Handle> handle = Open();
            bool inOut = false;
            ItemReferences results;
            handle->Import("t", {PropertyBagHandle(&one)}, nullptr, 3, {}, false, inOut, results);
            // The bag is added all the same; the refusal affects only what is sent in the
            // collection's place, and the import goes ahead without an exception.
            EXPECT_EQ(first.calls, std::vector<std::string>{"5(one)"});
            EXPECT_FALSE(inOut);
        }
        EXPECT_EQ(framework.calls, std::vector<std::string>{"36(t,null,null,3,0,null,0,in=0,out)"});
        EXPECT_NO_OUTSTANDING_REFERENCES();
    }
}

}  // namespace
}  // namespace sysclient
