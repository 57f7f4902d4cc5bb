#include "sysclient/CksNotificationHandler.h"

#include <gtest/gtest.h>

#include <functional>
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
    ComRef<CZUComObject<CksNotificationHandler>> sink = CreateNotificationSink();
    RecordingHandler handler;

    void TearDown() override
    {
        sink.reset();
        BalancedTest::TearDown();
    }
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
        std::size_t texts;
    };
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
        fake::FakeEnumStrings names("names", c.rounds.value_or(std::vector<StringRound>{}));
        const std::size_t freedBefore = fake::FreedBStrCount();

        const int32_t status =
            sink->Notify(c.withContext ? &handler : nullptr, 17, c.rounds ? &names : nullptr);

        EXPECT_EQ(status, c.status);
        if (c.delivered) {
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
        for (int n = 0; n < kNames; ++n) rounds.push_back({0, std::to_wstring(t)});
        lists.push_back(
            std::make_unique<fake::FakeEnumStrings>("names" + std::to_string(t), rounds));
    }
    std::vector<std::thread> threads;
    std::vector<int32_t> statuses(kThreads, -1);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { statuses[t] = sink->Notify(&handler, t, lists[t].get()); });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(statuses, std::vector<int32_t>(kThreads, 0));
    ASSERT_EQ(handler.calls.size(), static_cast<std::size_t>(kThreads));
    for (const auto& call : handler.calls)
        EXPECT_EQ(call.second, std::vector<std::string>(kNames, std::to_string(call.first)));
}

}  // namespace
}  // namespace sysclient
