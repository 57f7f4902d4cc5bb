// Failures on demand: by operation and ordinal, by item and property, the
// presence setting, and the gate that holds searches.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sysapi/FailableOperations.h"
#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

// The top bit is set, so the value is negative as an int32_t, as the status of a failed call is.
constexpr int32_t kStatus = static_cast<int32_t>(0x80041234u);

class FaultTest : public SysapiTest {};

// One operation, called the way the plug-in calls it, with its status.
// The stand-in's failable operation of that name; a name it does not list
// ends the program before any test runs.
const zusim::FailableOperation& Failable(std::string_view name)
{
    for (const zusim::FailableOperation& operation : zusim::kFailableOperations)
        if (name == operation.name) return operation;
    throw std::invalid_argument("not a failable operation");
}

// The interface and position come from the library's own table, so a test arms exactly the
// operation that the table lists under that name.
struct Operation {
    const char* name;
    ZusimInterface iface;
    uint32_t position;
    // Must reach the operation under test exactly once per run. The tests count runs as calls: the
    // second run has to be the second call, and two runs have to raise the count by two.
    int32_t (*call)();

    Operation(const zusim::FailableOperation& failable, int32_t (*call)())
        : name(failable.name),
          iface(failable.iface),
          position(failable.position),
          call(call)
    {
    }
};

void PrintTo(const Operation& operation, std::ostream* out)
{
    *out << operation.name;
}

// Each call makes what it needs from scratch (the faults under test are
// armed for one operation only) and releases it again.
int32_t CreateFramework()
{
    Ref<IksSysFramework> framework;
    const int32_t status = zusysInstantiateFramework2(1, 1, framework.receive());
    // Compares two truths: the pointer is null exactly when the status is not kOk. That covers
    // both a failure that hands out an object and a success that hands out none.
    EXPECT_EQ(framework.get() == nullptr, status != zusys::kOk) << "an object only with success";
    return status;
}

int32_t CreateCollection()
{
    Ref<IksSysPropertyBagCollection> collection;
    return zusysCreatePropertyBagCollection(collection.receive());
}

int32_t QueryFramework()
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysFramework3> extension;
    // This query is the operation under test. Locals are destroyed in reverse order, so the
    // extension is released before the framework it came from.
    return framework->QueryInterface(&IID_IksSysFramework3, extension.receiveVoid());
}

int32_t SearchLocal()
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> items;
    // Calls the method directly rather than through the Search helper, because the status itself
    // is the result wanted.
    return framework->FindHardware(kLocal, items.receive());
}

int32_t RegisterSink()
{
    // Declared before the framework so that it is destroyed after it: releasing the framework ends
    // the registration and drops its reference while the sink on the stack still exists.
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    const int32_t status = framework->RegisterNotification(kLocal, &sink, nullptr);
    // One reference is the sink's own, the second is the registration's.
    EXPECT_EQ(sink.Refs(), status == zusys::kOk ? 2u : 1u)
        << "a failed registration keeps no reference";
    return status;
}

int32_t FirstItemNext()
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> items;
    // The search must succeed here, since the fault is armed for Next and an enumerator is needed
    // to reach it.
    EXPECT_EQ(framework->FindHardware(kLocal, items.receive()), zusys::kOk);
    Ref<IUnknown> item;
    return items->Next(1, item.receive(), nullptr);
}

// Runs the given read on the property bag of the first local item. If the query for the bag fails,
// its status is returned and the read is not run, so a caller sees the first failure on the way.
template <class Read>
int32_t OnFirstBag(Read read)
{
    Ref<IksSysFramework> framework = OpenFramework();
    auto items = Search(framework.get(), kLocal);
    Ref<IksSysPropertyBag> bag;
    const int32_t status = items.at(0)->QueryInterface(&IID_IksSysPropertyBag, bag.receiveVoid());
    return bag ? read(bag.get()) : status;
}

int32_t QueryItem()
{
    // The query inside OnFirstBag is the operation here; the read adds nothing but kOk, so a
    // failing status can only come from the query.
    return OnFirstBag([](IksSysPropertyBag*) { return zusys::kOk; });
}
int32_t HasEligible()
{
    return OnFirstBag([](IksSysPropertyBag* bag) { return bag->HasProperty(0x1024000); });
}
int32_t ReadEligible()
{
    return OnFirstBag([](IksSysPropertyBag* bag) {
        int32_t value = 0;
        return bag->GetInt32(0x1024000, &value);
    });
}
int32_t ReadPlatform()
{
    return OnFirstBag([](IksSysPropertyBag* bag) {
        BStr text;
        return bag->GetText(0x104E000, text.receive());
    });
}
int32_t AddBag()
{
    // The collection is made inside the read and released when it returns, along with any
    // reference it took to the bag. Creating it is a separate operation with its own fault, so it
    // must succeed while AddBag is armed.
    return OnFirstBag([](IksSysPropertyBag* bag) {
        Ref<IksSysPropertyBagCollection> collection;
        EXPECT_EQ(zusysCreatePropertyBagCollection(collection.receive()), zusys::kOk);
        return collection->AddBag(bag);
    });
}

// Each name is looked up while this table is built and later serves as the test's name, so it must
// exist in the library's list and hold only letters, digits or underscores.
const Operation kOperations[] = {
    {Failable("CreateFramework"), CreateFramework},
    {Failable("CreateCollection"), CreateCollection},
    {Failable("QueryFramework"), QueryFramework},
    {Failable("Search"), SearchLocal},
    {Failable("Register"), RegisterSink},
    {Failable("ItemNext"), FirstItemNext},
    {Failable("QueryItem"), QueryItem},
    {Failable("Presence"), HasEligible},
    {Failable("ReadInt32"), ReadEligible},
    {Failable("ReadText"), ReadPlatform},
    {Failable("AddBag"), AddBag},
};

class CallFaultTest : public SysapiTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(CallFaultTest, FailsExactlyTheChosenCall)
{
    const Operation& operation = GetParam();
    // With ordinal 2 the runs below must answer kOk, kStatus, kOk: the fault neither strikes early
    // nor stays on after its call.
    ASSERT_EQ(zusim_FailCall(operation.iface, operation.position, 2, kStatus), 0);
    EXPECT_EQ(operation.call(), zusys::kOk) << "first call";
    EXPECT_EQ(operation.call(), kStatus) << "second call";
    EXPECT_EQ(operation.call(), zusys::kOk) << "third call";

    ASSERT_EQ(zusim_FailCall(operation.iface, operation.position, ZUSIM_EVERY_CALL, kStatus), 0);
    EXPECT_EQ(operation.call(), kStatus);
    EXPECT_EQ(operation.call(), kStatus);
    // ZUSIM_EVERY_CALL does not wear off by itself, so it takes this call to make the operation
    // succeed again.
    zusim_ClearFaults();
    EXPECT_EQ(operation.call(), zusys::kOk);
    // Every run releases what it made, the failed ones included, so a leak on a failure path shows
    // up here.
    EXPECT_EQ(zusim_LiveTotal(), 0u) << LedgerReport();
}

TEST_P(CallFaultTest, CountsEveryCallFailedOnesIncluded)
{
    const Operation& operation = GetParam();
    // The expected count is taken relative to this value, so calls made earlier do not matter.
    const uint64_t before = zusim_CallCount(operation.iface, operation.position);
    ASSERT_EQ(zusim_FailCall(operation.iface, operation.position, 1, kStatus), 0);
    EXPECT_EQ(operation.call(), kStatus);
    EXPECT_EQ(operation.call(), zusys::kOk);
    EXPECT_EQ(zusim_CallCount(operation.iface, operation.position), before + 2);
    zusim_Reset();
    EXPECT_EQ(zusim_CallCount(operation.iface, operation.position), 0u);
}

INSTANTIATE_TEST_SUITE_P(Operations, CallFaultTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FaultTest, OnlyOperationsThatCheckForFaultsCanBeMadeToFail)
{
    // Arming answers 0 when it is accepted and -1 when the pair of interface and position cannot
    // be made to fail.
    EXPECT_EQ(zusim_FailCall(ZUSIM_IF_FRAMEWORK, 4, 1, kStatus), -1);
    EXPECT_EQ(zusim_FailCall(ZUSIM_IF_ITEM, 1, 1, kStatus), -1)
        << "AddRef answers a count, not a status";
    EXPECT_EQ(zusim_FailCall(ZUSIM_IF_ENTRY, 2, 1, kStatus), -1);
    EXPECT_EQ(zusim_FailCall(ZUSIM_IF_COUNT, 0, 1, kStatus), -1);
}

TEST_F(FaultTest, OnlyOperationsThatCanFailAreCounted)
{
    EXPECT_EQ(zusim_FailCallAfterWork(ZUSIM_IF_ITEM, 1, 1, kStatus), -1);
    // A pair that cannot fail reads 0, not an error, so a count of 0 alone does not tell it from
    // an operation that was not called.
    EXPECT_EQ(zusim_CallCount(ZUSIM_IF_ITEM, 1), 0u);
    EXPECT_EQ(zusim_CallCount(ZUSIM_IF_COUNT, 0), 0u);
}

// A call armed to fail after its work, and whether the caller received what
// the work delivers.
struct LateFault {
    const char* name;
    ZusimInterface iface;
    uint32_t position;
    // Need not be a failure: the rows with kFalse arm a positive status, which a caller that tests
    // only for negative values would take as success.
    int32_t status;
    // Sets the flag from what the caller really received, whatever the status, so the same
    // function serves the armed run and the normal one.
    int32_t (*call)(bool& delivered);
};

void PrintTo(const LateFault& fault, std::ostream* out)
{
    *out << fault.name;
}

// Unlike CreateFramework, this accepts an object together with a failing status. The Ref releases
// it either way.
int32_t LateFramework(bool& delivered)
{
    Ref<IksSysFramework> framework;
    const int32_t status = zusysInstantiateFramework2(1, 1, framework.receive());
    delivered = framework.get() != nullptr;
    return status;
}

int32_t LateSearch(bool& delivered)
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> items;
    const int32_t status = framework->FindHardware(kLocal, items.receive());
    delivered = items.get() != nullptr;
    return status;
}

int32_t LateNext(bool& delivered)
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> items;
    EXPECT_EQ(framework->FindHardware(kLocal, items.receive()), zusys::kOk);
    Ref<IUnknown> item;
    const int32_t status = items->Next(1, item.receive(), nullptr);
    delivered = item.get() != nullptr;
    return status;
}

int32_t LateText(bool& delivered)
{
    return OnFirstBag([&](IksSysPropertyBag* bag) {
        BStr text;
        const int32_t status = bag->GetText(0x101D000, text.receive());
        // Compares the content, not just the pointer, so an empty or wrong string does not count
        // as delivered. If OnFirstBag gets no bag, the flag keeps the caller's false.
        delivered = text.Text() == L"system";
        return status;
    });
}

int32_t LateRegistration(bool& delivered)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    const int32_t status = framework->RegisterNotification(kLocal, &sink, nullptr);
    // Both must be read while the framework is alive, since its release ends the registration and
    // takes the sink back to one reference.
    delivered = Counters().registrationsActive == 1 && sink.Refs() == 2;
    return status;
}

// The positions are written out here and not looked up by name: 3 and 8 of the framework are
// FindHardware and RegisterNotification, 3 of the item enumerator is Next, and 20 of the item is
// GetText.
const LateFault kLateFaults[] = {
    {"FrameworkThenFailure", ZUSIM_IF_ENTRY, 0, kStatus, LateFramework},
    {"EnumeratorThenFailure", ZUSIM_IF_FRAMEWORK, 3, kStatus, LateSearch},
    {"ItemThenPositive", ZUSIM_IF_ITEM_ENUMERATOR, 3, zusys::kFalse, LateNext},
    {"TextThenFailure", ZUSIM_IF_ITEM, 20, kStatus, LateText},
    {"TextThenPositive", ZUSIM_IF_ITEM, 20, zusys::kFalse, LateText},
    {"RegistrationThenFailure", ZUSIM_IF_FRAMEWORK, 8, kStatus, LateRegistration},
};

class LateFaultTest : public SysapiTest, public ::testing::WithParamInterface<LateFault> {};

TEST_P(LateFaultTest, DeliversBeforeItAnswersTheStatus)
{
    const LateFault& fault = GetParam();
    ASSERT_EQ(zusim_FailCallAfterWork(fault.iface, fault.position, 1, fault.status), 0);
    bool delivered = false;
    EXPECT_EQ(fault.call(delivered), fault.status);
    EXPECT_TRUE(delivered);
    // Cleared so that the second run has to prove its own delivery instead of passing on the first
    // one's.
    delivered = false;
    EXPECT_EQ(fault.call(delivered), zusys::kOk) << "only the armed call";
    EXPECT_TRUE(delivered);
    // An object handed out along with a failing status still belongs to the caller; the total
    // returns to zero only because each function releases it.
    EXPECT_EQ(zusim_LiveTotal(), 0u) << LedgerReport();
}

INSTANTIATE_TEST_SUITE_P(Operations, LateFaultTest, ::testing::ValuesIn(kLateFaults),
                         [](const ::testing::TestParamInfo<LateFault>& info) {
                             return std::string(info.param.name);
                         });

// At namespace scope because the observer is a plain function pointer and has nowhere to carry a
// context.
std::vector<const void*> observedBlocks;

void ObserveBlock(const void* block)
{
    observedBlocks.push_back(block);
}

TEST_F(FaultTest, TheObserverSeesEveryStringBlockAsItIsHandedOut)
{
    // The vector outlives a single run of the test, so a repeated run would otherwise start with
    // old addresses.
    observedBlocks.clear();
    zusim_ObserveBStrs(ObserveBlock);
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), kLocal);
    ASSERT_FALSE(bags.empty());
    // Both strings stay alive until the comparison, so the second block cannot reuse the first
    // one's address.
    BStr first;
    BStr second;
    ASSERT_EQ(bags[0]->GetText(0x101D000, first.receive()), zusys::kOk);
    ASSERT_EQ(bags[0]->GetText(0x104E000, second.receive()), zusys::kOk);
    zusim_ObserveBStrs(nullptr);
    BStr unobserved;
    ASSERT_EQ(bags[0]->GetText(0x101D000, unobserved.receive()), zusys::kOk);

    // A BSTR points at its characters, which follow a four-byte length. One uint32_t back is the
    // start of the block: characters at 0x1004 mean a block at 0x1000.
    const std::vector<const void*> freedAt = {reinterpret_cast<const uint32_t*>(first.get()) - 1,
                                              reinterpret_cast<const uint32_t*>(second.get()) - 1};
    EXPECT_EQ(observedBlocks, freedAt);
    // Counts the string handed out after the observer was removed too: two observed and one not.
    EXPECT_EQ(zusim_BStrsHandedOut(), 3u);
}

TEST_F(FaultTest, ASucceedingFaultMakesNextDeliverNothing)
{
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> items;
    ASSERT_EQ(framework->FindHardware(kLocal, items.receive()), zusys::kOk);
    // A fault armed with a succeeding status still skips the work, so Next reports success with no
    // item.
    ASSERT_EQ(zusim_FailCall(ZUSIM_IF_ITEM_ENUMERATOR, 3, 1, zusys::kOk), 0);

    IUnknown* item = nullptr;
    // A value Next would not produce here, so the 0 below shows that the count was written.
    uint32_t fetched = 7;
    EXPECT_EQ(items->Next(1, &item, &fetched), zusys::kOk);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(fetched, 0u);
    Ref<IUnknown> first;
    EXPECT_EQ(items->Next(1, first.receive(), &fetched), zusys::kOk);
    EXPECT_EQ(TextOf(BagOf(first.get()).get(), 0x101D000), L"system")
        << "the enumeration did not move on";
}

TEST_F(FaultTest, AFailingNamesNextEndsTheListInsideNotify)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, nullptr), zusys::kOk);
    // Armed before the firing, because the names are fetched inside the sink's Notify. The first
    // Next yields "a", the second answers kStatus, and so "b" and "c" are not seen.
    ASSERT_EQ(zusim_FailCall(ZUSIM_IF_STRING_ENUMERATOR, 3, 2, kStatus), 0);
    const char* names[] = {"a", "b", "c"};
    ASSERT_EQ(zusim_FireNotification("horlo://localhost/system", 1, names, 3), 1);
    ASSERT_TRUE(sink.WaitNotifications(1));
    const TestSink::Notification notification = sink.Notifications()[0];
    EXPECT_EQ(notification.names, std::vector<std::wstring>{L"a"});
    EXPECT_EQ(notification.endStatus, kStatus);
}

TEST_F(FaultTest, PropertyFaultHitsOnlyThatPropertyOfThatItem)
{
    // The fault names the item at index 1. The checks below vary one thing at a time: another kind
    // of call, another property of that item, and the same property of the item at index 2.
    ASSERT_EQ(zusim_FailProperty("timing-module-1", 0x101F000, kStatus), 0);
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), kLocal);
    ASSERT_GE(bags.size(), 3u);

    BStr text;
    EXPECT_EQ(bags[1]->GetText(0x101F000, text.receive()), kStatus);
    EXPECT_EQ(text.get(), nullptr);
    EXPECT_EQ(bags[1]->HasProperty(0x101F000), zusys::kOk) << "the presence query is not affected";
    uint32_t code = 0;
    EXPECT_EQ(bags[1]->GetUInt32(0x1005000, &code), zusys::kOk);
    EXPECT_EQ(bags[2]->GetText(0x101F000, text.receive()), zusys::kOk);
    EXPECT_EQ(text.Text(), L"TimingSync2");
    EXPECT_EQ(zusim_FailProperty(nullptr, 1, kStatus), -1);
}

TEST_F(FaultTest, PresenceQueriesCanAllAnswerOne)
{
    Ref<IksSysFramework> framework = OpenFramework();
    auto bags = SearchBags(framework.get(), kLocal);
    ASSERT_FALSE(bags.empty());
    zusim_SetPresenceAnswersOne(1);
    // The property is there, yet the answer is kFalse. The setting affects presence queries alone,
    // and setting it back to 0 restores the true answer.
    EXPECT_EQ(bags[0]->HasProperty(0x1024000), zusys::kFalse);
    int32_t eligible = 0;
    EXPECT_EQ(bags[0]->GetInt32(0x1024000, &eligible), zusys::kOk) << "reads still answer";
    zusim_SetPresenceAnswersOne(0);
    EXPECT_EQ(bags[0]->HasProperty(0x1024000), zusys::kOk);
}

TEST_F(FaultTest, GateHoldsSearchesAfterCountingThemUntilItOpens)
{
    Ref<IksSysFramework> framework = OpenFramework();
    zusim_CloseSearchGate();
    auto first =
        std::async(std::launch::async, [&] { return Search(framework.get(), kLocal).size(); });
    auto second = std::async(std::launch::async,
                             [&] { return Search(framework.get(), L"elsewhere").size(); });
    ASSERT_EQ(zusim_WaitSearchHeld(2, kFailsafeMs), 1);
    EXPECT_EQ(zusim_SearchCount("horlo://localhost/system"), 1u);
    EXPECT_EQ(zusim_SearchCount("elsewhere"), 1u);

    // What the searches answer is read when they go on, not when they were held.
    ASSERT_EQ(zusim_LoadInventoryJson(
                  R"({"targets": {"x": [{"name": "only"}]}, "default_target": "x"})", nullptr, 0),
              0);
    // Must come before the get() calls, which wait for the held searches. Neither URL is listed in
    // the new inventory, so both fall to its default target "x" and find one item, where kLocal
    // had nine before.
    zusim_OpenSearchGate();
    EXPECT_EQ(first.get(), 1u);
    EXPECT_EQ(second.get(), 1u);
    EXPECT_EQ(Search(framework.get(), kLocal).size(), 1u) << "an open gate holds nothing";
}

TEST_F(FaultTest, ResetOpensTheGateAndClearsFaults)
{
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(zusim_FailCall(ZUSIM_IF_FRAMEWORK, 3, ZUSIM_EVERY_CALL, kStatus), 0);
    zusim_CloseSearchGate();
    auto held = std::async(std::launch::async, [&] {
        Ref<IksSysEnumItem> items;
        return framework->FindHardware(kLocal, items.receive());
    });
    ASSERT_EQ(zusim_WaitSearchHeld(1, kFailsafeMs), 1);
    // Resets while the search is still held: it must let the search go on and also drop the
    // every-call fault, or the search would answer kStatus.
    zusim_Reset();
    EXPECT_EQ(held.get(), zusys::kOk) << "faults were cleared before the held search went on";
    // The framework opened before the reset goes on working and sees the nine default items again.
    EXPECT_EQ(Search(framework.get(), kLocal).size(), 9u);
    EXPECT_EQ(Counters().searches, 1u) << "counted since the reset";
}

}  // namespace
}  // namespace sysapitest
