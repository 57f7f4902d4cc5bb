/*
 * Feeds the sink's Notify scripted enumerators and checks the status it returns, the names the
 * handler receives and the number of texts freed. The fixture serves one recording handler before
 * each test, because Notify calls only handlers that have been served and leaves the enumerator
 * untouched otherwise. The later tests cover calls running side by side, the pairing of Serve with
 * Forget, and a Forget that has to wait for a call under way.
 */
#include "sysclient/CksNotificationHandler.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/HResultException.h"
#include "tests/sysclient/fake/BalancedTest.h"
#include "tests/sysclient/fake/FakeBStr.h"
#include "tests/sysclient/fake/FakeEnumStrings.h"

namespace sysclient {
namespace {

using fake::StringRound;

// Keeps a copy of each call, then runs the test's action. The call is recorded first, so it is
// seen even when the action throws. The action runs with the mutex held, so a blocking action also
// holds up other calls to the same handler.
class RecordingHandler : public FrameworkNotificationHandler {
public:
    void OnNotification(int32_t eventKind, std::vector<std::string>& names) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(eventKind, names);
        if (action) action();
    }

    std::mutex mutex;
    std::function<void()> action;
    std::vector<std::pair<int32_t, std::vector<std::string>>> calls;
};

class NotifyTest : public fake::BalancedTest {
protected:
    void SetUp() override
    {
        BalancedTest::SetUp();
        sink->Serve(&handler);
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, which would take handler before sink. Releasing
        // the sink here lets go of it while the handler it was told to serve still exists.
        sink.reset();
        BalancedTest::TearDown();
    }

    ComRef<CZUComObject<CksNotificationHandler>> sink = CreateNotificationSink();
    RecordingHandler handler;
};

TEST_F(NotifyTest, ReturnCodesAndDeliveredNames)
{
    struct Case {
        const char* name;
        bool withContext;
        std::optional<std::vector<StringRound>> rounds;  // none: no enumerator
        std::function<void()> action;
        int32_t status;
        std::optional<std::vector<std::string>> delivered;  // none: handler not called
        // Texts that must be freed, delivered or not: the case with "kept" and "dropped" delivers
        // one name but frees two.
        std::size_t texts;
    };
    // A Next that fails ends the list without failing Notify: the names read so far are delivered
    // and the status is 0. Only a missing argument or a throwing handler changes the status.
    const std::vector<Case> cases = {
        {"three names, then status 1", true,
         std::vector<StringRound>{{0, L"a"}, {0, L"caf\u00e9"}, {0, L"c"}, {1, std::nullopt}},
         nullptr, 0, std::vector<std::string>{"a", "caf\xC3\xA9", "c"}, 3},
        {"a name ends at its first NUL", true,
         std::vector<StringRound>{{0, std::wstring(L"ab\0cd", 5)}}, nullptr, 0,
         std::vector<std::string>{"ab"}, 1},
        {"a round without text gives an empty name", true,
         std::vector<StringRound>{{0, std::nullopt}}, nullptr, 0, std::vector<std::string>{""}, 0},
        {"first Next fails", true, std::vector<StringRound>{{zusys::kFail, std::nullopt}}, nullptr,
         0, std::vector<std::string>{}, 0},
        {"a text left by a failing Next is freed", true,
         std::vector<StringRound>{{0, L"kept"}, {zusys::kFail, L"dropped"}}, nullptr, 0,
         std::vector<std::string>{"kept"}, 2},
        {"handler throws the status family", true, std::vector<StringRound>{{0, L"x"}},
         [] {
             // This status must come back unchanged, whereas the bad_alloc and int cases below
             // both turn into kFail.
             throw HResultException(zusys::kInvalidArg, {"h", 1, nullptr});
         },
         zusys::kInvalidArg, std::vector<std::string>{"x"}, 1},
        {"handler throws bad_alloc", true, std::vector<StringRound>{{0, L"x"}, {0, L"y"}},
         [] { throw std::bad_alloc(); }, zusys::kFail, std::vector<std::string>{"x", "y"}, 2},
        {"handler throws something else", true, std::vector<StringRound>{}, [] { throw 42; },
         zusys::kFail, std::vector<std::string>{}, 0},
        {"null enumerator", true, std::nullopt, nullptr, zusys::kPointer, std::nullopt, 0},
        {"null context", false, std::vector<StringRound>{{0, L"x"}}, nullptr, zusys::kFalse,
         std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.calls.clear();
        handler.action = c.action;
        // Built even for the null enumerator case, where it is not passed on, so that the checks
        // below can read its calls in every case.
        fake::FakeEnumStrings names("names", c.rounds.value_or(std::vector<StringRound>{}));
        // Only the difference from this count belongs to the present case.
        const std::size_t freedBefore = fake::FreedBStrCount();

        const int32_t status =
            sink->Notify(c.withContext ? &handler : nullptr, 17, c.rounds ? &names : nullptr);

        EXPECT_EQ(status, c.status);
        if (c.delivered) {
            // Stops the test here on a wrong count, as the next lines index the first call.
            ASSERT_EQ(handler.calls.size(), 1u);
            EXPECT_EQ(handler.calls[0].first, 17);
            EXPECT_EQ(handler.calls[0].second, *c.delivered);
        } else {
            EXPECT_TRUE(handler.calls.empty());
            EXPECT_TRUE(names.calls.empty()) << "nothing is drained";
        }
        for (const std::string& call : names.calls) EXPECT_EQ(call, "Next(1,out,out)");
        EXPECT_EQ(fake::FreedBStrCount() - freedBefore, c.texts) << "every text freed once";
        EXPECT_NO_OUTSTANDING_REFERENCES();
    }
}

TEST_F(NotifyTest, ConcurrentCallsDeliverTheirOwnNames)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    std::vector<std::unique_ptr<fake::FakeEnumStrings>> lists;
    for (int t = 0; t < kThreads; ++t) {
        std::vector<StringRound> rounds;
        // Each list repeats its own thread number, which is also passed as the event kind. The
        // call of kind 2 must therefore hold fifty times "2", whatever order the calls arrive in,
        // and a name from another list would show.
        for (int n = 0; n < kNames; ++n) rounds.push_back({0, std::to_wstring(t)});
        lists.push_back(
            std::make_unique<fake::FakeEnumStrings>("names" + std::to_string(t), rounds));
    }
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element without a lock. The -1
    // differs from the expected 0 and would show a status that was not stored.
    std::vector<int32_t> statuses(kThreads, -1);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { statuses[t] = sink->Notify(&handler, t, lists[t].get()); });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(statuses, std::vector<int32_t>(kThreads, 0));
    ASSERT_EQ(handler.calls.size(), static_cast<std::size_t>(kThreads));
    for (const auto& call : handler.calls)
        EXPECT_EQ(call.second, std::vector<std::string>(kNames, std::to_string(call.first)));
}

TEST_F(NotifyTest, OnlyServedHandlersAreCalled)
{
    RecordingHandler stranger;
    RecordingHandler twice;
    sink->Serve(&twice);
    sink->Serve(&twice);
    // Serve counts: two calls less this one leave one, so twice is still called below.
    sink->Forget(&twice);
    // Takes back the single Serve made in SetUp.
    sink->Forget(&handler);
    sink->Forget(&stranger);  // never served: nothing to take back
    const struct {
        const char* name;
        RecordingHandler* context;
        bool called;
    } cases[] = {
        {"forgotten", &handler, false},
        {"never served", &stranger, false},
        {"served twice, forgotten once", &twice, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeEnumStrings names("names", {{0, L"x"}});
        // A handler that is not served is no error: the status is kOk whether or not the call was
        // delivered.
        EXPECT_EQ(sink->Notify(c.context, 1, &names), zusys::kOk);
        EXPECT_EQ(c.context->calls.size(), c.called ? 1u : 0u);
        EXPECT_EQ(names.calls.empty(), !c.called) << "drained only for a call";
    }
}

// True once the thread is asleep in a futex wait.
bool AsleepInFutex(pid_t tid)
{
    // For a blocked thread this file begins with the system call number. For a running one it
    // holds a word instead, so reading a number fails and the answer is false, as it is when the
    // file cannot be opened.
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && number == SYS_futex;
}

TEST_F(NotifyTest, ForgetWaitsForTheNotifyUnderWay)
{
    // entered reports that the handler is running; leave lets it return.
    std::promise<void> entered;
    std::promise<void> leave;
    std::shared_future<void> leaving = leave.get_future().share();
    std::atomic<bool> forgotten{false};
    // Starts as the failing answer, so the test passes only once the action has reached its last
    // line.
    bool forgottenDuringCall = true;
    handler.action = [&] {
        entered.set_value();
        leaving.wait();
        // Read while Notify is still inside the handler, so a Forget that had already returned
        // would be seen here.
        forgottenDuringCall = forgotten.load();
    };
    fake::FakeEnumStrings names("names", {{0, L"x"}});
    std::thread notifying([&] { sink->Notify(&handler, 1, &names); });
    // Forget must not start earlier: it could take the handler back before Notify had called it,
    // and there would be nothing to wait for.
    entered.get_future().wait();

    std::atomic<pid_t> forgettingTid{0};
    std::thread forgetting([&] {
        // Published before Forget is called, so that the main thread can look up this thread's
        // state; zero means it has not got this far.
        forgettingTid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
        sink->Forget(&handler);
        forgotten.store(true);
    });
    // A Forget that does not wait returns at once; one that waits sleeps.
    while (!forgotten.load() && (forgettingTid.load() == 0 || !AsleepInFutex(forgettingTid.load())))
        std::this_thread::yield();
    // By now Forget has either returned, which the action will notice, or been seen asleep.
    // Letting the handler finish earlier could hide a Forget that does not wait.
    leave.set_value();
    notifying.join();
    forgetting.join();
    EXPECT_FALSE(forgottenDuringCall) << "Forget returned while the handler ran";
}

}  // namespace
}  // namespace sysclient
