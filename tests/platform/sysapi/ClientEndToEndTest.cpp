// The plug-in's client (sysclient) driven against the stand-in library end
// to end: search, property reads, registration and a notification reaching a
// FrameworkNotificationHandler, with nothing of the library left afterwards.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sysapi/SimControl.h"
#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/HResultException.h"
#include "sysclient/framework/FrameworkHandle.h"
#include "sysclient/propbag/PropertyBagHandle.h"

namespace {

using Handle = sysclient::FrameworkHandle<sysclient::PropertyBagHandle>;

// The client calls and the zusim_ calls below use this one spelling, so the search count and the
// fired notifications refer to the very target the client searched or registered for.
constexpr const char* kLocal = "horlo://localhost/system";

// Records notifications under a lock, since the tests wait for them with a time limit instead of
// expecting them by the time the firing call returns.
class RecordingHandler final : public sysclient::FrameworkNotificationHandler {
public:
    // The names arrive by reference and are copied into the record, so a recorded call stays valid
    // whatever the caller does with its vector afterwards.
    void OnNotification(int32_t eventKind, std::vector<std::string>& names) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.emplace_back(eventKind, names);
        changed_.notify_all();
    }
    bool WaitCalls(size_t count)
    {
        // The count is a total since construction, not since the last wait: a test waits for 1,
        // then for 2. The predicate is checked under the lock before sleeping, so a call that came
        // in earlier is not missed. After ten seconds without enough calls the answer is false.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return calls_.size() >= count; });
    }
    std::vector<std::pair<int32_t, std::vector<std::string>>> Calls()
    {
        // Returns a copy, so a test can index the result without holding the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int32_t, std::vector<std::string>>> calls_;
};

std::string LedgerReport()
{
    char report[1024];
    zusim_LedgerReport(report, sizeof report);
    return report;
}

class ClientEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only zusim_Reset, on this thread, reads the variable.
        unsetenv("ZUSYSAPI_SIM_INVENTORY");  // NOLINT(concurrency-mt-unsafe)
        zusim_Reset();
    }
    // The test body's locals are destroyed by now, so whatever is still live is something the
    // client did not release. The count is read before the reset, together with the report that
    // explains it.
    void TearDown() override
    {
        EXPECT_EQ(zusim_LiveTotal(), 0u) << LedgerReport();
        zusim_Reset();
    }
};

TEST_F(ClientEndToEndTest, FindHardwareReadsTheDefaultInventory)
{
    auto framework = boost::make_shared<Handle>(true, true);
    const std::vector<sysclient::PropertyBagHandle> items = framework->FindHardware(kLocal);
    // The default inventory has nine items. The indices below are positions among the eight with a
    // property bag, not positions in the inventory.
    ASSERT_EQ(items.size(), 8u) << "the item without a property bag is skipped";

    const sysclient::PropertyBagHandle& local = items[0];
    EXPECT_EQ(local.GetPropertyOrDefault<int32_t>(0x1024000), 1);
    EXPECT_EQ(local.GetPropertyOrDefault<std::string>(0x104E000), "ZU-Linux x64");
    // The starting text is a marker: index 0 must overwrite it, and index 1, past the end of the
    // list, must answer false and leave the last value in place.
    std::string label = "unchanged";
    EXPECT_TRUE(local.GetIndexedProperty(0x101E000, 0, label));
    EXPECT_EQ(label, "zusyscfg");
    EXPECT_FALSE(local.GetIndexedProperty(0x101E000, 1, label));
    EXPECT_EQ(label, "zusyscfg");
    EXPECT_EQ(local.GetPropertyOrDefault<std::string>(0x101D000), "system");

    EXPECT_EQ(items[1].GetPropertyOrDefault<uint32_t>(0x1005000), 0x7005u);
    EXPECT_EQ(items[1].GetPropertyOrDefault<std::string>(0x101F000), "TimingSync1");
    EXPECT_EQ(items[1].GetPropertyOrDefault<std::string>(0x1025000), "")
        << "absent text reads empty";
    EXPECT_EQ(items[4].GetPropertyOrDefault<std::string>(0x1025000), "2001:db8::10");
    EXPECT_EQ(items[4].GetPropertyOrDefault<int32_t>(0x101C000), 2);
    EXPECT_TRUE(items[4].GetIndexedProperty(0x101E000, 1, label));
    EXPECT_EQ(label, "network");
    EXPECT_EQ(items[5].GetPropertyOrDefault<uint32_t>(0x1005000), 0x7053u);
    EXPECT_EQ(items[6].GetPropertyOrDefault<std::string>(0x103C000), "PXI");
    EXPECT_EQ(items[7].GetPropertyOrDefault<int32_t>(0x1024000), 0);
    // The property reads above work on the handles already found, so the one FindHardware call
    // accounts for the whole count.
    EXPECT_EQ(zusim_SearchCount(kLocal), 1u);
}

TEST_F(ClientEndToEndTest, NotificationReachesTheHandlerUntilUnregistered)
{
    // Declared outside the block so that it outlives the framework, which is given a bare pointer
    // to it.
    RecordingHandler handler;
    {
        auto framework = boost::make_shared<Handle>(true, true);
        framework->RegisterNotification(kLocal, &handler);
        EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_HELD_SINK), 1u);

        const char* names[] = {"timing-module-1", "n\xc3\xa9w"};
        // Firing answers 1 while the handler is registered, and 0 for the same target once it is
        // unregistered below.
        ASSERT_EQ(zusim_FireNotification(kLocal, ZUSIM_EVENT_ITEMS_CHANGED, names, 2), 1);
        ASSERT_TRUE(handler.WaitCalls(1));
        EXPECT_EQ(handler.Calls()[0].first, ZUSIM_EVENT_ITEMS_CHANGED);
        EXPECT_EQ(handler.Calls()[0].second,
                  (std::vector<std::string>{"timing-module-1", "n\xc3\xa9w"}));

        // A changed inventory announces the changed items by name.
        ASSERT_EQ(
            zusim_LoadInventoryJson(
                R"({"targets": {"horlo://localhost/system": [{"name": "only", "property_bag": false}]}})",
                nullptr, 0),
            0);
        ASSERT_TRUE(handler.WaitCalls(2));
        EXPECT_EQ(handler.Calls()[1].second.size(), 10u) << "nine items gone, one new";
        EXPECT_TRUE(framework->FindHardware(kLocal).empty()) << "the new item has no property bag";

        framework->UnregisterNotification(kLocal);
        EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_HELD_SINK), 0u);
        EXPECT_EQ(zusim_FireNotification(kLocal, 1, nullptr, 0), 0);
        // No delivery may still be under way when the counters are read.
        ASSERT_EQ(zusim_WaitNotificationsIdle(10000), 1);
    }
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    EXPECT_EQ(counters.registrations, 1u);
    EXPECT_EQ(counters.unregistrations, 1u);
    EXPECT_EQ(counters.registrationsEndedByRelease, 0u)
        << "the client unregisters before it lets go";
    // One delivery was fired by hand and one came from the changed inventory; the firing after the
    // unregistration adds none.
    EXPECT_EQ(counters.notificationsDelivered, 2u);
    EXPECT_EQ(counters.lastNotifyStatus, 0);
}

TEST_F(ClientEndToEndTest, LibraryFailuresReachTheClientAsStatusExceptions)
{
    constexpr int32_t kStatus = static_cast<int32_t>(0x80041234u);
    // Only the first call of the entry is armed, so the creation after the catch block succeeds
    // with no need to clear the fault.
    ASSERT_EQ(zusim_FailCall(ZUSIM_IF_ENTRY, 0, 1, kStatus), 0);
    try {
        boost::make_shared<Handle>(true, true);
        ADD_FAILURE() << "creation did not fail";
    } catch (const sysclient::HResultException& error) {
        EXPECT_EQ(error.record().code, kStatus);
    }

    auto framework = boost::make_shared<Handle>(true, true);
    ASSERT_EQ(zusim_FailCall(ZUSIM_IF_FRAMEWORK, 3, 1, kStatus), 0);
    EXPECT_THROW(framework->FindHardware(kLocal), sysclient::HResultException);
    // This fault is tied to an item and a property, so the search itself succeeds and the failure
    // appears at the read.
    ASSERT_EQ(zusim_FailProperty("local-system", 0x104E000, kStatus), 0);
    const auto items = framework->FindHardware(kLocal);
    ASSERT_FALSE(items.empty());
    EXPECT_THROW(items[0].GetPropertyOrDefault<std::string>(0x104E000),
                 sysclient::HResultException);
    // The property fault is still armed here. An empty string instead of an exception therefore
    // shows that the client asks for presence first and takes the answer one as absent.
    zusim_SetPresenceAnswersOne(1);
    EXPECT_EQ(items[0].GetPropertyOrDefault<std::string>(0x104E000), "")
        << "absent: no read is made";
}

}  // namespace
