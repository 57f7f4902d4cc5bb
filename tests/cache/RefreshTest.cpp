// The cache's refresh as the host sees it: failures and readiness, a failed
// registration made again, forced calls and notifications during and between
// refreshes, destruction while a refresh or a notification is under way or
// after a failed unregistration, and failed thread starts.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationFaults.h"
#include "Inventory.h"
#include "PluginHarness.h"
#include "ThreadStartControl.h"
#include "platform/sysapi/SimControl.h"
#include "sysapi/SysApi.h"

namespace horlotest {
namespace {

const char* const kUrl = "horlo://localhost";
// Sorted byte-wise, as the host receives them: "C" comes before "h".
const std::vector<std::string> kListed = {"Clock-1", "horlo://localhost/system"};
const std::vector<std::string> kSystemOnly = {"horlo://localhost/system"};
// Negative as an int32_t. It is the status given to the injected failures, and also what a Notify
// returns when its refresh thread cannot start.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

// Returned by value, so that a test can keep the counts from before a step and compare them with
// later ones.
ZusimCounters Counters()
{
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    return counters;
}

class RefreshTest : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        LoadListed();
    }

    static void LoadListed()
    {
        // One item for each name in kListed. The fault injections pick the second one by its name,
        // "clock".
        LoadItems({
            Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
            Item("clock", {Eligible(), ProductCode(0x7005), OwnName("Clock-1")}),
        });
    }
    // The clock goes: a change that the cache is notified of.
    static void LoadSystemOnly()
    {
        LoadItems({Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")})});
    }
};

// Each case breaks another step of a new cache's first refresh. The cache must still become ready,
// with an empty list, so that the host is not sent into refresh after refresh by a system that
// keeps failing.
TEST_F(RefreshTest, SystemFailuresKeepTheCacheReady)
{
    struct Case {
        const char* what;
        void (*inject)();
        // Expected once the cache is released: 0 where no framework was made to unregister from,
        // otherwise 1, even if the registration itself had failed.
        uint64_t unregistrations;
    };
    const Case cases[] = {
        {"framework creation fails", [] { zusim_FailCall(ZUSIM_IF_ENTRY, 0, 1, kFail); }, 0},
        {"registration fails", [] { zusim_FailCall(ZUSIM_IF_FRAMEWORK, 8, 1, kFail); }, 1},
        {"search fails", [] { zusim_FailCall(ZUSIM_IF_FRAMEWORK, 3, 1, kFail); }, 1},
        {"a property read fails", [] { zusim_FailProperty("clock", 0x101F000, kFail); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks below expect absolute counts, so each case has to start from fresh counters
        // and a newly loaded inventory.
        zusim_Reset();
        LoadListed();
        c.inject();
        SetUrl(1, kUrl);
        ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
        ASSERT_TRUE(WaitForThreadsStartedHere());
        // Ready with the names of version 100, and no further refresh.
        EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
        EXPECT_EQ(std::vector<std::string>{}, NamesIn(ReadResultArray(array())));
        EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
        // Holds for the failed creation too: the attempt counts as one, and the two calls since
        // then have not led to another.
        EXPECT_EQ(1u, Counters().frameworkCreations) << "the handle is made once";
        Release(1);
        EXPECT_EQ(c.unregistrations, Counters().unregistrations);
    }
}

TEST_F(RefreshTest, AFailedRegistrationIsMadeByALaterRefreshAndOnlyOnce)
{
    zusim_FailCall(ZUSIM_IF_FRAMEWORK, 8, 1, kFail);
    SetUrl(1, kUrl);
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_TRUE(WaitForThreadsStartedHere());
    ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1)) << "ready, with the names of version 100";
    ASSERT_EQ(0u, Counters().registrationsActive);

    // The second argument forces the refresh. The cache is ready, so an unforced call would not
    // start one and the registration would stay missing.
    EXPECT_EQ(kListed, ListAfterRefresh(1, 1));
    EXPECT_EQ(1u, Counters().registrationsActive) << "the forced refresh registered";

    // The inventory's change now reaches the cache, which refreshes by itself.
    LoadItems({Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")})});
    // The two searches are the forced refresh's and this one's; the first refresh ended at its
    // failed registration, before it searched.
    EXPECT_TRUE(Eventually([] { return zusim_SearchCount(kUrl) == 2; }));
    EXPECT_EQ(std::vector<std::string>{"horlo://localhost/system"}, CallUntilNewList(1));

    // One more forced refresh, with the registration now in force, shows that a refresh does not
    // register again.
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    ASSERT_TRUE(WaitForThreadsStartedHere());
    EXPECT_EQ(2u, Counters().registrations) << "the failed one and one more, none after";
    Release(1);
    EXPECT_EQ(1u, Counters().unregistrations);
}

// Unlike the system failures above, running out of memory must not make the cache ready with an
// empty list: the host would take that for a system without devices.
TEST_F(RefreshTest, ASinkThatCannotBeMadeLeavesTheCacheNotReady)
{
    // The plug-in allocates nothing else without throwing.
    FailNextNothrowAllocation();
    SetUrl(1, kUrl);
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_TRUE(WaitForThreadsStartedHere());
    // Proves that the refresh used up the armed failure; without this the answers below would say
    // nothing about a missing sink.
    ASSERT_TRUE(NothrowAllocationFailed());
    ASSERT_EQ(1u, Counters().frameworkCreations);
    ASSERT_EQ(0u, Counters().registrations) << "no sink, so nothing registered";

    // Out of memory, not "no devices": the next poll tries again by itself.
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_TRUE(WaitForThreadsStartedHere());
    // The first refresh stopped before its search, so the one search counted is the second
    // refresh's.
    EXPECT_EQ(1u, zusim_SearchCount(kUrl)) << "a new refresh ran";
    EXPECT_EQ(1u, Counters().registrationsActive) << "and registered";
    ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
    EXPECT_EQ(kListed, NamesIn(ReadResultArray(array())));
}

// The counterpart for a cache that already has a list: a failed refresh neither empties it nor
// counts as a new version, so the host keeps what it has.
TEST_F(RefreshTest, AFailedRefreshLeavesTheLastListInPlace)
{
    struct Case {
        const char* what;
        void (*inject)();
    };
    const Case cases[] = {
        {"search fails", [] { zusim_FailCall(ZUSIM_IF_FRAMEWORK, 3, 1, kFail); }},
        {"the second item's read fails", [] { zusim_FailProperty("clock", 0x101F000, kFail); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUrl(1, kUrl);
        ASSERT_EQ(kListed, ListAfterRefresh(1));
        c.inject();
        // Forced, because the cache is ready and an unforced call would not run into the injected
        // failure.
        ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
        ASSERT_TRUE(WaitForThreadsStartedHere());
        EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1))
            << "ready, with the version already handed out";
        zusim_ClearFaults();
        EXPECT_EQ(kListed, ListAfterRefresh(1, 1));
        Release(1);
    }
}

// A refresh that runs out of memory must leave the cache not ready, whether it is the cache's
// first or follows a notification, so that the next unforced call starts another.
TEST_F(RefreshTest, RunningOutOfMemoryInARefreshLeavesTheCacheNotReady)
{
    struct Case {
        const char* what;
        // Leaves exactly one refresh held at its start.
        std::function<void()> launch;
        // What the following refresh must list; in the second case the launch itself has removed
        // the clock.
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"the first refresh of a new cache",
         [this] {
             HoldThreadStarts();
             ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
         },
         kListed},
        {"a refresh after a change notification",
         [this] {
             ASSERT_EQ(kListed, ListAfterRefresh(1));
             HoldThreadStarts();
             LoadSystemOnly();
         },
         kSystemOnly},
    };
    // Serves only as an address inside the plug-in, by which the allocation control finds the
    // module's code segment.
    const void* const pluginCode = reinterpret_cast<const void*>(Plugin().getIOControlNames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadListed();
        SetUrl(1, kUrl);
        // An ASSERT inside the lambda returns from the lambda alone; this wrapper makes the test
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(c.launch());
        ASSERT_TRUE(WaitForHeldThreads(1));
        // The notification's thread also runs plug-in code. Once it is idle, its allocations
        // cannot use up the failure meant for the held refresh.
        ASSERT_EQ(1, zusim_WaitNotificationsIdle(kFailsafeMs));
        FailAllocationFromModuleOnOtherThreads(pluginCode, 1);
        ReleaseThreadStarts();
        ASSERT_TRUE(WaitForHeldThreadsToEnd());
        // Read before the disarming call, which clears this flag along with the count.
        const bool failed = AllocationFromModuleFailed();
        FailAllocationFromModuleOnOtherThreads(pluginCode, 0);
        ASSERT_TRUE(failed) << "the refresh made no allocation";

        // Taken after the failed run, so the check below holds whether or not that run got as far
        // as its search.
        const uint64_t searches = zusim_SearchCount(kUrl);
        ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1))
            << "no list is offered after the failure";
        EXPECT_FALSE(touched());
        ASSERT_TRUE(WaitForThreadsStartedHere());
        EXPECT_EQ(searches + 1, zusim_SearchCount(kUrl)) << "the unforced call refreshed";
        ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
        EXPECT_EQ(c.list, NamesIn(ReadResultArray(array())));
        EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
        Release(1);
    }
}

// A forced call cannot start a second refresh while one runs. It lowers readiness instead, so that
// the request is met by another refresh after the running one.
TEST_F(RefreshTest, AForcedCallDuringARunningRefreshLowersReadiness)
{
    struct Case {
        int32_t flag;        // of the call made while the refresh runs
        int32_t meanwhile;   // what that call answers
        int32_t afterwards;  // the first unforced answer once the refresh is over
    };
    // Any flag but 0 forces; an unforced call meanwhile leaves the cache ready.
    const Case cases[] = {
        {0, 1, 0}, {1, 2, 2}, {2, 2, 2}, {-1, 2, 2}, {INT32_MIN, 2, 2}, {INT32_MAX, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        SetUrl(1, kUrl);
        ASSERT_EQ(kListed, ListAfterRefresh(1));
        const uint64_t searches = zusim_SearchCount(kUrl);
        // Closed before the call, so that the refresh stops in its search and the next call is
        // sure to meet it running.
        zusim_CloseSearchGate();
        ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
        ASSERT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs));
        EXPECT_EQ(c.meanwhile, Call(1, c.flag));
        EXPECT_FALSE(touched());
        zusim_OpenSearchGate();
        ASSERT_TRUE(WaitForThreadsStartedHere());
        EXPECT_EQ(searches + 1, zusim_SearchCount(kUrl)) << "no second refresh while one runs";

        ASSERT_EQ(c.afterwards, Call(1));
        // An answer of 2 asks for a refresh, so the list needs further calls; with 0 it is already
        // in the result array.
        const bool lowered = c.afterwards == 2;
        const std::vector<std::string> list =
            lowered ? CallUntilNewList(1) : NamesIn(ReadResultArray(array()));
        EXPECT_EQ(kListed, list);
        // With one search before the gate closed, flag 0 ends at 2 searches; flag 1 reaches 2 with
        // the held refresh and 3 with the one its lowered readiness brings.
        EXPECT_EQ(searches + (lowered ? 2 : 1), zusim_SearchCount(kUrl))
            << "a lowered cache refreshes once more";
        Release(1);
    }
}

// Covers both ends of a notification's refresh: the time before its thread has begun, and a thread
// that never starts. In either state the host must be told to wait rather than be given the old
// list as current.
TEST_F(RefreshTest, ANotificationWithNoRefreshRunningLowersReadiness)
{
    SetUrl(1, kUrl);
    ASSERT_EQ(kListed, ListAfterRefresh(1));

    // Before the refresh it launched has started, the cache is not ready.
    HoldThreadStarts();
    LoadSystemOnly();
    ASSERT_TRUE(WaitForHeldThreads(1));
    // The Notify has to be over before the host calls, or the call could still find the cache
    // ready.
    ASSERT_EQ(1, zusim_WaitNotificationsIdle(kFailsafeMs));
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    EXPECT_FALSE(touched());
    ReleaseThreadStarts();
    ASSERT_TRUE(WaitForHeldThreadsToEnd());
    EXPECT_EQ(kSystemOnly, CallUntilNewList(1));
    // One search for the first list and one for the notification's refresh. The host's call in
    // between was answered with a request but found a refresh already launched.
    EXPECT_EQ(2u, zusim_SearchCount(kUrl)) << "the host's call launched nothing more";

    // A refresh that cannot start leaves the notification pending for the host.
    FailNextThreadStart();
    // This change triggers the Notify whose thread start fails, so the failure has to be armed
    // before it.
    LoadListed();
    ASSERT_EQ(1, zusim_WaitNotificationsIdle(kFailsafeMs));
    EXPECT_EQ(kFail, Counters().lastNotifyStatus) << "the start failed in the Notify";
    EXPECT_EQ(2u, zusim_SearchCount(kUrl));
    // With no refresh launched by the Notify, this unforced call has to start it, which brings the
    // search count from 2 to 3.
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1)) << "the notification was lost";
    EXPECT_EQ(kListed, CallUntilNewList(1));
    EXPECT_EQ(3u, zusim_SearchCount(kUrl));
}

TEST_F(RefreshTest, ANotificationBetweenRefreshesStartsOneAtOnce)
{
    SetUrl(1, kUrl);
    ASSERT_EQ(kListed, ListAfterRefresh(1));
    ASSERT_EQ(1u, zusim_SearchCount(kUrl));

    LoadItems({Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")})});
    // Polled without a call from the host in between, since such a call could start the refresh
    // itself and hide a missing one.
    EXPECT_TRUE(Eventually([] { return zusim_SearchCount(kUrl) == 2; }))
        << "no refresh without a host call";
    EXPECT_EQ(std::vector<std::string>{"horlo://localhost/system"}, CallUntilNewList(1));
}

// The running refresh may have read the inventory before the change, so its names cannot count as
// current. The notification lowers readiness, and the end of the run must not raise it again.
TEST_F(RefreshTest, ANotificationDuringARefreshLeavesTheCacheNotReady)
{
    SetUrl(1, kUrl);
    ASSERT_EQ(kListed, ListAfterRefresh(1));

    zusim_CloseSearchGate();
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    ASSERT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs));
    // Fired by hand with the inventory unchanged, so the last refresh has to give kListed again.
    ASSERT_EQ(1, zusim_FireNotification(kUrl, ZUSIM_EVENT_ITEMS_CHANGED, nullptr, 0));
    ASSERT_EQ(1, zusim_WaitNotificationsIdle(kFailsafeMs));
    // The first list's search and the held one.
    EXPECT_EQ(2u, zusim_SearchCount(kUrl)) << "no second refresh while one runs";
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));

    zusim_OpenSearchGate();
    ASSERT_TRUE(WaitForThreadsStartedHere());
    EXPECT_EQ(2u, zusim_SearchCount(kUrl));
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1))
        << "the run installed its names but did not raise ready again";
    EXPECT_EQ(kListed, CallUntilNewList(1));
    // The third search belongs to the refresh started by the call just above, after the held run
    // had ended.
    EXPECT_EQ(3u, zusim_SearchCount(kUrl));
}

TEST_F(RefreshTest, DestructionWaitsForTheRunningRefreshThenUnregisters)
{
    SetUrl(1, kUrl);
    zusim_CloseSearchGate();
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs));

    // On a thread of its own, because the release blocks until the refresh ends and this thread
    // has to open the gate.
    std::thread releasing([this] { Release(1); });
    // Whatever the releasing thread has reached, the held refresh keeps the
    // cache, so nothing can have been unregistered.
    EXPECT_EQ(0u, Counters().unregistrations);
    zusim_OpenSearchGate();
    releasing.join();

    ZusimRegistrationCall calls[4];
    // The array has room for more than the two calls expected, so an extra one would show in the
    // count.
    ASSERT_EQ(2u, zusim_RegistrationCalls(calls, 4));
    EXPECT_NE(nullptr, calls[0].sink);
    EXPECT_EQ(nullptr, calls[1].sink) << "registration, then its end";
    // The registration must be ended on the framework it was made with.
    EXPECT_EQ(calls[0].framework, calls[1].framework);
    EXPECT_EQ(0u, zusim_LiveTotal()) << "the refresh had released its items";
}

// True while the thread is asleep in a futex wait.
bool AsleepInFutex(pid_t tid)
{
    // For a blocked thread Linux starts this file with the number of the system call it is in. A
    // running thread gives the word "running", which does not parse as a number, so the answer is
    // false.
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && number == SYS_futex;
}

// The whole line, for the message of a failed wait: it shows where the releasing thread was
// instead.
std::string Syscall(pid_t tid)
{
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string line;
    std::getline(syscall, line);
    return line;
}

// Destruction begins while the refresh's thread exists but has not yet run. The release must wait
// for that thread, and the thread must see the closing and leave without a search.
TEST_F(RefreshTest, ARefreshNotStartedWhenDestructionBeginsDoesNoWork)
{
    SetUrl(1, kUrl);
    ASSERT_EQ(kListed, ListAfterRefresh(1));

    // Started before the hold, so that it is not held itself.
    std::promise<void> go;
    std::atomic<bool> running{false};
    std::atomic<pid_t> releasingTid{0};
    std::thread releasing([&] {
        running.store(true);
        go.get_future().wait();
        // Published only after the wait on the promise, which may itself sleep in a futex: with
        // the id known earlier, that sleep could pass for the release's wait.
        releasingTid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
        Release(1);
    });
    // The hold may be set only once this thread is running, or the thread would be held at its own
    // start.
    ASSERT_TRUE(Eventually([&] { return running.load(); }));
    HoldThreadStarts();
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    ASSERT_TRUE(WaitForHeldThreads(1));
    go.set_value();
    // Nothing else blocks in the release: asleep means waiting for the held refresh.
    ASSERT_TRUE(Eventually([&] {
        return releasingTid.load() != 0 && AsleepInFutex(releasingTid.load());
    })) << Syscall(releasingTid.load());
    ReleaseThreadStarts();
    releasing.join();
    // The one search is the first list's.
    EXPECT_EQ(1u, zusim_SearchCount(kUrl)) << "the refresh ran on a cache being destroyed";
    EXPECT_EQ(1u, Counters().unregistrations);
}

// The Notify is held on its way in while the release reaches the unregistration, and is then let
// through to a cache that is closing. It must return success without launching a refresh.
TEST_F(RefreshTest, ANotificationArrivingWhileDestructionUnregistersLaunchesNothing)
{
    SetUrl(1, kUrl);
    ASSERT_EQ(kListed, ListAfterRefresh(1));
    const ZusimCounters before = Counters();
    ASSERT_EQ(1u, before.registrationsActive);

    zusim_CloseNotificationGate();
    // Fired while the registration is still in force; the closed gate then keeps this delivery
    // pending during the release.
    ASSERT_EQ(1, zusim_FireNotification(kUrl, ZUSIM_EVENT_ITEMS_CHANGED, nullptr, 0));
    ASSERT_EQ(1, zusim_WaitNotificationHeld(kFailsafeMs));
    std::thread releasing([this] { Release(1); });
    const int threadsBefore = ThreadsStarted();  // the releasing thread included
    // No refresh runs, so the release goes straight on to the unregistration,
    // which waits for the held Notify.
    EXPECT_TRUE(Eventually(
        [] { return Counters().endsWaitingForNotify == 1; }));  // no ASSERT: the gate must open
    // Opened even if the wait above timed out, since the release waits for the held Notify and the
    // join would never return.
    zusim_OpenNotificationGate();
    releasing.join();

    const ZusimCounters after = Counters();
    EXPECT_EQ(before.notificationsDelivered + 1, after.notificationsDelivered);
    EXPECT_EQ(0, after.lastNotifyStatus) << "the Notify reached the cache";
    EXPECT_EQ(before.unregistrations + 1, after.unregistrations);
    // A refresh launched from the Notify would see closing and search nothing,
    // but its thread would still reach the cache after it was freed.
    EXPECT_EQ(threadsBefore, ThreadsStarted())
        << "a refresh was launched for a cache being destroyed";
    EXPECT_EQ(1u, zusim_SearchCount(kUrl));
    EXPECT_EQ(before.frameworkCreations, after.frameworkCreations);
}

// A reference to the library's framework, taken as the library itself may
// keep one: a registration left in force then outlives the plug-in's handle.
class HeldFramework {
public:
    // The simulator's record gives the framework as a pointer to const void, while AddRef and
    // Release need the interface.
    explicit HeldFramework(const void* framework)
        : framework_(static_cast<IksSysFramework*>(const_cast<void*>(framework)))
    {
        // Paired with the Release in the destructor; copying is deleted because a copy would
        // release a reference it never took.
        framework_->AddRef();
    }
    ~HeldFramework() { framework_->Release(); }
    HeldFramework(const HeldFramework&) = delete;
    HeldFramework& operator=(const HeldFramework&) = delete;

private:
    IksSysFramework* framework_;
};

// When the unregistration fails, the library can still call the sink after the cache is gone. The
// sink must then answer by itself, with success and without touching the cache.
TEST_F(RefreshTest, ANotificationAfterAFailedUnregistrationDoesNotReachTheFreedCache)
{
    struct Case {
        const char* what;
        std::function<void()> failUnregistration;
    };
    // A registration is ended by the same library call with a null sink, so the function that
    // fails a registration in other tests refuses its end here.
    const Case cases[] = {
        {"the next allocation of the releasing thread fails",
         [] { FailAllocationOnThisThread(1); }},
        {"the library refuses and keeps the registration",
         [] { zusim_FailCall(ZUSIM_IF_FRAMEWORK, 8, 1, kFail); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zusim_Reset();
        LoadListed();
        SetUrl(1, kUrl);
        ASSERT_EQ(kListed, ListAfterRefresh(1));
        ZusimRegistrationCall registration{};
        ASSERT_EQ(1u, zusim_RegistrationCalls(&registration, 1));
        // Taken before the release, which gives up the plug-in's own handle, and kept past the
        // notification below.
        const HeldFramework held(registration.framework);
        {
            // The freed cache is overwritten, so that a call into it crashes.
            const ScribbleOnFree scribbling;
            // Armed directly before the release, so that the next allocation on this thread is one
            // the release makes.
            c.failUnregistration();
            Release(1);
            // Disarms the countdown, so that a failure the release did not use cannot hit the
            // test's own allocations.
            FailAllocationOnThisThread(0);
        }
        const ZusimCounters before = Counters();
        const int threadsBefore = ThreadsStarted();
        ASSERT_EQ(1, zusim_FireNotification(kUrl, ZUSIM_EVENT_ITEMS_CHANGED, nullptr, 0))
            << "the registration is still in force";
        ASSERT_EQ(1, zusim_WaitNotificationsIdle(kFailsafeMs));
        const ZusimCounters after = Counters();
        EXPECT_EQ(before.notificationsDelivered + 1, after.notificationsDelivered);
        EXPECT_EQ(0, after.lastNotifyStatus);
        EXPECT_EQ(threadsBefore, ThreadsStarted()) << "the Notify reached the cache";
        // Still only the first list's search: the late notification led to no refresh.
        EXPECT_EQ(1u, zusim_SearchCount(kUrl));
    }
}

// A failed thread start must not leave the cache believing that a refresh is under way, or later
// requests would start none and the release would wait for a thread that does not exist.
TEST_F(RefreshTest, AThreadThatCannotStartLeavesNoRefreshPending)
{
    SetUrl(1, kUrl);
    // Limited to this thread, because the host's call starts the refresh's thread from the thread
    // it is made on.
    FailNextThreadStartOnThisThread();
    EXPECT_EQ(HORLO_WBPROVIDER_FAILED, Call(1));
    EXPECT_FALSE(touched());
    EXPECT_EQ(kListed, ListAfterRefresh(1)) << "a later request starts the refresh";

    // A cache whose only refresh never started has nothing to wait for or end.
    SetUrl(2, "horlo://other");
    FailNextThreadStartOnThisThread();
    EXPECT_EQ(HORLO_WBPROVIDER_FAILED, Call(2));
    Release(1);
    Release(2);
    // Both counts come from the first cache: the second never ran a refresh, so it made no
    // framework and has nothing to unregister.
    EXPECT_EQ(1u, Counters().frameworkCreations);
    EXPECT_EQ(1u, Counters().unregistrations);
}

}  // namespace
}  // namespace horlotest
