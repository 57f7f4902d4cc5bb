/*
 * Checks the notification sink's reference count, interface lookup and failed allocation, and how
 * its counting base treats misused counts. The tests read a count from what AddRef returns, which
 * includes the reference just added, and give that reference back so that the ComRef still holds
 * the last one. One sink lives in static storage, so its creation and release fall outside the run
 * of the tests.
 */
#include "sysclient/CZUComObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sysclient/CksNotificationHandler.h"
#include "tests/sysclient/fake/FailingNothrowNew.h"

namespace sysclient {
namespace {

typedef CZUComObject<CksNotificationHandler> Sink;

// A sink made during static initialisation and released during static
// destruction: both need ComRefCountLock, which outlives every such object.
struct SinkOfStaticStorage {
    ComRef<Sink> sink = CreateNotificationSink();
} sinkOfStaticStorage;

TEST(CZUComObjectTest, CountsFromOneAndFreesAtZero)
{
    ComRef<Sink> sink = CreateNotificationSink();
    Sink* const raw = sink.get();
    EXPECT_EQ(raw->AddRef(), 2u) << "a new sink holds the caller's reference";
    EXPECT_EQ(raw->AddRef(), 3u);
    EXPECT_EQ(raw->Release(), 2u);
    // Drops the ComRef's own reference, from 2 to 1, so raw stays valid for exactly one more
    // Release.
    sink.reset();
    EXPECT_EQ(raw->Release(), 0u) << "the last Release frees the object";
}

TEST(CZUComObjectTest, QueryInterfaceAnswersItsTableOnly)
{
    const ComRef<Sink> sink = CreateNotificationSink();
    void* const self = sink.get();
    ASSERT_EQ(static_cast<void*>(static_cast<IksSysNotificationHandler*>(sink.get())), self)
        << "the interface is the primary base";
    struct Case {
        const ZuIid* iid;
        int32_t status;
        bool answers;
    };
    const Case cases[] = {
        {&IID_IUnknown, zusys::kOk, true},
        {&IID_IksSysNotificationHandler, zusys::kOk, true},
        {&IID_IksSysEnumStringList, zusys::kNoInterface, false},
        {&IID_IksSysFramework, zusys::kNoInterface, false},
    };
    for (const Case& c : cases) {
        // Starts non-null, so a refused interface passes only if QueryInterface writes null
        // itself.
        void* out = &out;
        EXPECT_EQ(sink->QueryInterface(c.iid, &out), c.status);
        EXPECT_EQ(out, c.answers ? self : nullptr);
        // Less the reference added here, this is the count QueryInterface left: 2 when it handed
        // out a reference, 1 when it refused.
        const uint32_t count = sink->AddRef() - 1;
        sink->Release();
        EXPECT_EQ(count, c.answers ? 2u : 1u);
        if (c.answers) static_cast<IUnknown*>(out)->Release();
    }
}

TEST(CZUComObjectTest, ReservedSlotAnswersZero)
{
    EXPECT_EQ(CreateNotificationSink()->ReservedSlot(), 0);
}

TEST(CZUComObjectTest, FailedAllocationThrowsTheOutOfMemoryStatusItself)
{
    try {
        // Its scope is the try block, so unwinding destroys it before the handler's checks run.
        const fake::NothrowNewFailure failing;
        CreateNotificationSink();
        ADD_FAILURE() << "nothing thrown";
    } catch (int32_t status) {
        EXPECT_EQ(status, zusys::kOutOfMemory);
    }
}

TEST(CZUComObjectTest, CountsStayExactUnderConcurrentChanges)
{
    const ComRef<Sink> sink = CreateNotificationSink();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // The count may climb to 1 + 4 * 20000 = 80001 and cannot reach zero, because sink
            // keeps its reference throughout. A lost update would leave something other than 1,
            // and the AddRef after the joins would not return 2.
            for (int i = 0; i < kRounds; ++i) sink->AddRef();
            for (int i = 0; i < kRounds; ++i) sink->Release();
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(sink->AddRef(), 2u);
    sink->Release();
}

TEST(CZUComObjectTest, ObjectsOfStaticStorageFindTheLock)
{
    EXPECT_EQ(sinkOfStaticStorage.sink->AddRef(), 2u);
    sinkOfStaticStorage.sink->Release();
}

// A root base whose count the test sets.
class CountProbe : public CZUComObjectRootEx<CZUComMultiThreadModelNoCS> {
public:
    explicit CountProbe(int32_t count) { refCount_ = count; }
};

TEST(CZUComObjectDeathTest, MisusedCountsEndTheProcess)
{
    // This style runs the test program afresh for each death check instead of continuing in a
    // forked copy, which matters once threads have been in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CountProbe(-1).InternalAddRef(), "");
    EXPECT_DEATH(CountProbe(0).InternalRelease(), "");
    EXPECT_DEATH(CountProbe(-7).InternalRelease(), "");
    EXPECT_EQ(CountProbe(-2).InternalAddRef(), -1) << "only -1 is refused";
    EXPECT_EQ(CountProbe(1).InternalRelease(), 0);
}

}  // namespace
}  // namespace sysclient
