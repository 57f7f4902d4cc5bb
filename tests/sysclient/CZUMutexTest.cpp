#include "sysclient/CZUMutex.h"

#include <gtest/gtest.h>

#include <thread>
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

TEST(CZUMutexTest, CanBeTakenAgainAfterUnlock)
{
    CZUMutex mutex;
    mutex.Lock();
    mutex.Unlock();
    mutex.Lock();
    mutex.Unlock();
}

}  // namespace
