// Registrations and Notify: references to the sink, delivery on the library's
// own thread, the guarantees around ending a registration, and the gate that
// holds a delivery before its Notify.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

// Registers a TestSink with a framework, fires an event and checks what reaches the sink and how
// many references it has. Before a test claims that something was not delivered, it waits until
// the notifications are idle, since delivery runs on another thread. Calls that have to block run
// through std::async, and the test watches the endsWaitingForNotify counter to know that such a
// call has reached its wait before it lets the held Notify go.
class NotificationTest : public SysapiTest {
protected:
    // Only the addresses matter: they are passed as contexts and compared, and the values are not
    // read.
    int contextA = 0;
    int contextB = 0;
};

std::vector<ZusimRegistrationCall> RegistrationCalls()
{
    // The first call, without a buffer, only asks for the number; no registration may come between
    // the two calls.
    std::vector<ZusimRegistrationCall> calls(zusim_RegistrationCalls(nullptr, 0));
    zusim_RegistrationCalls(calls.data(), calls.size());
    return calls;
}

// Returns the library's answer: 1 when one registration matches the target, 0 once it has ended.
int Fire(const char* target, const std::vector<const char*>& names = {"changed"})
{
    return zusim_FireNotification(target, ZUSIM_EVENT_ITEMS_CHANGED, names.data(), names.size());
}

// Threads of the library, which names them "zusim-..."; a sanitizer's own
// helper threads or a thread joined a moment ago by someone else do not count.
size_t LibraryThreadCount()
{
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        // Skips "." and ".."; the other entries are thread ids.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread may end between the listing and this read; getline then fails and it is not
        // counted.
        if (std::getline(comm, name) && name.rfind("zusim-", 0) == 0) ++count;
    }
    closedir(tasks);
    return count;
}

TEST_F(NotificationTest, RegistrationHoldsItsOwnSinkReferenceUntilItEnds)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();

    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);
    // One reference is the test's own, the other belongs to the registration.
    EXPECT_EQ(sink.Refs(), 2u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_HELD_SINK), 1u);
    EXPECT_EQ(Counters().registrationsActive, 1u);

    // A null sink asks to end a registration, and a context makes no sense with that, so the call
    // is refused.
    EXPECT_EQ(framework->RegisterNotification(kLocal, nullptr, &contextA), zusys::kInvalidArg);
    // Nothing was registered for this target, which is answered with kFalse and not with an error.
    EXPECT_EQ(framework->RegisterNotification(L"horlo://elsewhere/system", nullptr, nullptr),
              zusys::kFalse);
    EXPECT_EQ(sink.Refs(), 2u) << "neither call touches the registration";

    ASSERT_EQ(framework->RegisterNotification(kLocal, nullptr, nullptr), zusys::kOk);
    EXPECT_EQ(sink.Refs(), 1u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_HELD_SINK), 0u);

    const ZusimCounters counters = Counters();
    EXPECT_EQ(counters.registrations, 1u);
    // The call that found nothing counts as well, while the refused one does not.
    EXPECT_EQ(counters.unregistrations, 2u);
    EXPECT_EQ(counters.registrationsActive, 0u);
    const auto calls = RegistrationCalls();
    // The log keeps all four calls, the refused one included.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_STREQ(calls[0].target, "horlo://localhost/system");
    EXPECT_EQ(calls[0].framework, framework.get());
    EXPECT_EQ(calls[0].sink, &sink);
    EXPECT_EQ(calls[0].context, &contextA);
    EXPECT_EQ(calls[1].status, zusys::kInvalidArg);
    EXPECT_STREQ(calls[2].target, "horlo://elsewhere/system");
    EXPECT_EQ(calls[3].sink, nullptr);
    EXPECT_EQ(calls[3].context, nullptr);
    EXPECT_EQ(calls[3].status, zusys::kOk);
}

TEST_F(NotificationTest, RegisteringAgainReplacesTheEarlierRegistration)
{
    TestSink first;
    TestSink second;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &first, &contextA), zusys::kOk);
    ASSERT_EQ(framework->RegisterNotification(kLocal, &second, &contextB), zusys::kOk);
    EXPECT_EQ(first.Refs(), 1u);
    EXPECT_EQ(second.Refs(), 2u);

    // One delivery and not two: a framework has a single registration for a target.
    ASSERT_EQ(Fire("horlo://localhost/system"), 1);
    ASSERT_TRUE(second.WaitNotifications(1));
    // Without this wait a late delivery to the first sink could go unnoticed.
    ASSERT_EQ(zusim_WaitNotificationsIdle(kFailsafeMs), 1);
    EXPECT_TRUE(first.Notifications().empty());
    EXPECT_EQ(second.Notifications()[0].context, &contextB);
}

TEST_F(NotificationTest, RegistrationsOfDifferentFrameworksAreIndependent)
{
    TestSink first;
    TestSink second;
    Ref<IksSysFramework> one = OpenFramework();
    Ref<IksSysFramework> two = OpenFramework();
    ASSERT_EQ(one->RegisterNotification(kLocal, &first, &contextA), zusys::kOk);
    ASSERT_EQ(two->RegisterNotification(kLocal, &second, &contextB), zusys::kOk);

    ASSERT_EQ(one->RegisterNotification(kLocal, nullptr, nullptr), zusys::kOk);
    // The same target was ended in the other framework only, so this sink keeps its reference.
    EXPECT_EQ(second.Refs(), 2u);
    EXPECT_EQ(Fire("horlo://localhost/system"), 1);
    ASSERT_TRUE(second.WaitNotifications(1));
}

TEST_F(NotificationTest, ReleasingAFrameworkEndsItsRegistrations)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);
    ASSERT_EQ(framework->RegisterNotification(L"horlo://192.0.2.10/system", &sink, &contextB),
              zusys::kOk);
    // Each of the two registrations holds its own reference to the same sink, on top of the
    // test's.
    EXPECT_EQ(sink.Refs(), 3u);

    framework.reset();
    EXPECT_EQ(sink.Refs(), 1u);
    EXPECT_EQ(Counters().registrationsEndedByRelease, 2u);
    EXPECT_EQ(Fire("horlo://localhost/system"), 0);
}

TEST_F(NotificationTest, NotifyCarriesContextKindAndNamesOnTheLibrarysOwnThread)
{
    TestSink sink;
    // A value the library would not produce by itself, so finding it in lastNotifyStatus proves
    // that it came from this sink.
    sink.AnswerWith(0x1234);
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);

    // Compared as a difference, because strings may have been handed out before.
    const uint64_t stringsBefore = zusim_BStrsHandedOut();
    ASSERT_EQ(zusim_FireNotification("horlo://localhost/system", 7,
                                     std::vector<const char*>{"a", "\xc3\xa9"}.data(), 2),
              1);
    ASSERT_TRUE(sink.WaitNotifications(1));
    // The sink can record a call before its Notify has returned, and the status is known only
    // after the return.
    ASSERT_EQ(zusim_WaitNotificationsIdle(kFailsafeMs), 1);

    const TestSink::Notification notification = sink.Notifications()[0];
    EXPECT_NE(notification.thread, std::this_thread::get_id());
    EXPECT_EQ(notification.context, &contextA);
    EXPECT_EQ(notification.eventKind, 7);
    // The two UTF-8 bytes of the second name arrive as one wide character.
    EXPECT_EQ(notification.names, (std::vector<std::wstring>{L"a", L"\u00e9"}));
    EXPECT_EQ(zusim_BStrsHandedOut() - stringsBefore, 2u);
    EXPECT_EQ(Counters().notificationsDelivered, 1u);
    EXPECT_EQ(Counters().lastNotifyStatus, 0x1234);
    // A count without an array is refused, and so is a name that is not UTF-8.
    EXPECT_EQ(zusim_FireNotification("horlo://localhost/system", 7, nullptr, 1), -1);
    EXPECT_EQ(zusim_FireNotification("horlo://localhost/system", 7,
                                     std::vector<const char*>{"\xff"}.data(), 1),
              -1);
}

TEST_F(NotificationTest, NotifyNeverRunsOnAThreadThatIsInsideALibraryCall)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);

    // Holds the search inside the library, so that a thread is certain to be in a call when the
    // event is fired.
    zusim_CloseSearchGate();
    std::thread::id searchThread;
    auto search = std::async(std::launch::async, [&] {
        searchThread = std::this_thread::get_id();
        return Search(framework.get(), kLocal).size();
    });
    ASSERT_EQ(zusim_WaitSearchHeld(1, kFailsafeMs), 1);

    ASSERT_EQ(Fire("horlo://localhost/system"), 1);
    ASSERT_TRUE(sink.WaitNotifications(1)) << "delivery does not wait for calls under way";
    // Has to come before search.get(), which would otherwise wait for a search that cannot finish.
    zusim_OpenSearchGate();
    EXPECT_EQ(search.get(), 9u);
    const std::thread::id deliveredOn = sink.Notifications()[0].thread;
    // The search thread wrote searchThread before its future became ready, so it can be read here
    // without a lock.
    EXPECT_NE(deliveredOn, searchThread);
    EXPECT_NE(deliveredOn, std::this_thread::get_id());
}

TEST_F(NotificationTest, EndingARegistrationWaitsForTheNotifyUnderWayAndStartsNoMore)
{
    // The two cases differ only in where the delivery is stopped. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    struct Case {
        const char* heldWhere;
        void (*hold)(TestSink&);
        bool (*waitHeld)(TestSink&);
        void (*letGo)(TestSink&);
    };
    const Case cases[] = {
        {"inside Notify", [](TestSink& sink) { sink.Hold(); },
         [](TestSink& sink) { return sink.WaitEntered(1); }, [](TestSink& sink) { sink.Let(); }},
        // Still under way, and its Notify is made after the end has begun.
        {"at the gate, before Notify", [](TestSink&) { zusim_CloseNotificationGate(); },
         [](TestSink&) { return zusim_WaitNotificationHeld(kFailsafeMs) == 1; },
         [](TestSink&) { zusim_OpenNotificationGate(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldWhere);
        TestSink sink;
        Ref<IksSysFramework> framework = OpenFramework();
        ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);

        // Must come before the first Fire, or the delivery could pass before it is held.
        c.hold(sink);
        ASSERT_EQ(Fire("horlo://localhost/system"), 1);
        ASSERT_EQ(Fire("horlo://localhost/system"), 1) << "queued behind the held one";
        ASSERT_TRUE(c.waitHeld(sink));

        std::atomic<bool> returned{false};
        auto unregister = std::async(std::launch::async, [&] {
            const int32_t status = framework->RegisterNotification(kLocal, nullptr, nullptr);
            returned = true;
            return status;
        });
        // The counter shows that the other thread is already waiting inside the call. Without it,
        // returned could be false merely because that thread had not started.
        EXPECT_TRUE(Eventually([] {
            return Counters().endsWaitingForNotify == 1;
        }));  // no ASSERT: the Notify must be let go
        EXPECT_FALSE(returned)
            << "method 8 returned while a Notify for the registration was under way";
        EXPECT_TRUE(sink.Notifications().empty());
        // The registration keeps its reference while its Notify is still to finish, so the sink
        // cannot go away under it.
        EXPECT_EQ(sink.Refs(), 2u);

        c.letGo(sink);
        EXPECT_EQ(unregister.get(), zusys::kOk);
        EXPECT_EQ(sink.Refs(), 1u) << "the reference is given back before method 8 returns";
        const auto notifications = sink.Notifications();
        ASSERT_EQ(notifications.size(), 1u) << "the held Notify returns before method 8 does";
        EXPECT_EQ(notifications[0].context, &contextA);
        // Gives the second, queued event its chance to arrive before the size is checked again.
        ASSERT_EQ(zusim_WaitNotificationsIdle(kFailsafeMs), 1);
        EXPECT_EQ(sink.Notifications().size(), 1u)
            << "the queued Notify must not start after the end";
        EXPECT_EQ(Counters().endsWaitingForNotify, 0u);
    }
}

TEST_F(NotificationTest, ReleasingTheFrameworkAlsoWaitsForTheNotifyUnderWay)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);
    sink.Hold();
    ASSERT_EQ(Fire("horlo://localhost/system"), 1);
    ASSERT_TRUE(sink.WaitEntered(1));

    // On a thread of its own, because the release blocks until sink.Let() below.
    auto release = std::async(std::launch::async, [&] { framework.reset(); });
    EXPECT_TRUE(Eventually([] {
        return Counters().endsWaitingForNotify == 1;
    }));  // no ASSERT: the Notify must be let go
    EXPECT_EQ(sink.Refs(), 2u);
    sink.Let();
    release.get();
    EXPECT_EQ(sink.Refs(), 1u);
}

TEST_F(NotificationTest, ANotifyThatEndsItsOwnRegistrationDoesNotWaitForItself)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);
    // Neither kOk nor kFalse, so a callback that never ran shows up in the check.
    int32_t status = 99;
    // Runs inside Notify on the library's thread. If ending the registration waited for that
    // Notify here, it would wait for itself for ever.
    sink.OnNotify([&] { status = framework->RegisterNotification(kLocal, nullptr, nullptr); });

    ASSERT_EQ(Fire("horlo://localhost/system"), 1);
    ASSERT_TRUE(sink.WaitNotifications(1));
    ASSERT_EQ(zusim_WaitNotificationsIdle(kFailsafeMs), 1);
    EXPECT_EQ(status, zusys::kOk);
    // The reference cannot be dropped during the call, as the sink is still in use then, so its
    // return is polled for.
    EXPECT_TRUE(Eventually([&] { return sink.Refs() == 1u; }))
        << "given back once the Notify has returned";
}

TEST_F(NotificationTest, ResetLetsAHeldDeliveryGoAndLeavesTheGateOpen)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);
    zusim_CloseNotificationGate();
    ASSERT_EQ(Fire("horlo://localhost/system"), 1);
    ASSERT_EQ(zusim_WaitNotificationHeld(kFailsafeMs), 1);

    // Run on another thread so that a reset that hangs fails the test after a time limit instead
    // of stopping it.
    auto reset = std::async(std::launch::async, zusim_Reset);
    const bool returned = reset.wait_for(kFailsafe) == std::future_status::ready;
    zusim_OpenNotificationGate();  // lets a stuck reset go
    EXPECT_TRUE(returned) << "zusim_Reset waited for the held delivery";
    reset.get();
    // The held delivery was completed and not thrown away.
    EXPECT_EQ(sink.Notifications().size(), 1u);
    EXPECT_EQ(sink.Refs(), 1u);

    // The framework stays usable after the reset, although its registration has ended and must be
    // made anew.
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &contextB), zusys::kOk);
    ASSERT_EQ(Fire("horlo://localhost/system"), 1);
    // The sink still counts the delivery from before the reset, hence 2.
    EXPECT_TRUE(sink.WaitNotifications(2)) << "the gate was left closed";
}

TEST_F(NotificationTest, TheLibrarysThreadsEndWithTheLastFramework)
{
    {
        TestSink sink;
        Ref<IksSysFramework> one = OpenFramework();
        // Has no registration, but keeps the library in use after the first framework is gone. It
        // is released at the end of this block, before the sink it follows.
        Ref<IksSysFramework> two = OpenFramework();
        ASSERT_EQ(one->RegisterNotification(kLocal, &sink, &contextA), zusys::kOk);
        ASSERT_EQ(Fire("horlo://localhost/system"), 1);
        ASSERT_TRUE(sink.WaitNotifications(1));
        EXPECT_GT(LibraryThreadCount(), 0u);
        one.reset();
        // The registration ended with its framework, so there is nobody to deliver to.
        ASSERT_EQ(Fire("horlo://localhost/system"), 0);
    }
    // Joined before the last Release returned; the kernel may list a joined
    // thread for a moment longer.
    EXPECT_TRUE(Eventually([] { return LibraryThreadCount() == 0; }));
}

}  // namespace
}  // namespace sysapitest
