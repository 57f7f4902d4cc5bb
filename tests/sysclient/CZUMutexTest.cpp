#include "sysclient/CZUMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(CZUMutexTest, ScopedLocksExcludeEachOther)
{
    CZUMutex mutex;
    int counter = 0;  // guarded by mutex only
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CZUMutex::ScopedLock lock(mutex);
                ++counter;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

// An Unlock that leaves the mutex held fails here within a bound instead of
// hanging; the other thread shares the mutex, so that it may outlive the test.
TEST(CZUMutexTest, IsTakenAgainAfterUnlockByAnotherThreadAndThenByItself)
{
    const auto mutex = std::make_shared<CZUMutex>();
    mutex->Lock();
    mutex->Unlock();
    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    std::thread other([mutex, taken = std::move(taken)]() mutable {
        mutex->Lock();
        mutex->Unlock();
        mutex->Lock();
        mutex->Unlock();
        taken.set_value();
    });
    const bool inTime = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!inTime) {
        other.detach();
        FAIL() << "the mutex stayed held after Unlock";
    }
    other.join();
    mutex->Lock();
    mutex->Unlock();
}

}  // namespace
