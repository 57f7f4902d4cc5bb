// The real plug-in against a discovery that takes time: the stand-in's search
// sleeps for a few hundred milliseconds, as a networked system's does, while
// the host polls, a change is notified, the last reference goes and the host
// unloads the plug-in.
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "PluginHarness.h"
#include "ThreadStartControl.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kUrl = "horlo://localhost/system";
constexpr milliseconds kSearch{300};
// For a release that waits for the rest of a search on a loaded machine.
constexpr milliseconds kMargin{2000};

const std::vector<std::string> kBefore{"TimingSync1", "horlo://localhost/system"};
const std::vector<std::string> kAfter{"TimingSync2", "horlo://localhost/system"};

// Every target's items, each search of them taking kSearch.
void LoadSlowItems(const std::string& moduleName)
{
    const nlohmann::json items = {
        Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
        Item("module", {Eligible(), ProductCode(0x7005), OwnName(moduleName)}),
    };
    const nlohmann::json inventory = {
        {"default_target", "horlo://any"},
        {"targets", {{"horlo://any", {{"search_ms", kSearch.count()}, {"items", items}}}}},
    };
    char error[256] = "";
    ASSERT_EQ(0, zusim_LoadInventoryJson(inventory.dump().c_str(), error, sizeof error)) << error;
}

bool SearchUnderWay(uint64_t count)
{
    return Eventually([&] { return zusim_SearchCount(kUrl) == count; });
}

void ExpectNothingLeft()
{
    char live[512];
    zusim_LedgerReport(live, sizeof live);
    EXPECT_EQ(0u, zusim_LiveTotal()) << "library objects left: " << live;
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    EXPECT_EQ(0u, counts.outstanding) << "host handles left";
}

class SlowDiscoveryTest : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        LoadSlowItems("TimingSync1");
        SetUrl(1, kUrl);
    }

    std::vector<std::string> HandedOut() const { return NamesIn(ReadResultArray(array())); }
};

TEST_F(SlowDiscoveryTest, PollsDuringTheFirstRefreshSeeItRunThenGetTheList)
{
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1))
        << "a new cache starts its first refresh";
    ASSERT_TRUE(SearchUnderWay(1));
    EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1))
        << "the empty list of the new cache, as the refresh runs";
    EXPECT_TRUE(HandedOut().empty());
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1)) << "nothing new while the search still runs";
    EXPECT_EQ(kBefore, CallUntilNewList(1));
    EXPECT_EQ(1u, zusim_SearchCount(kUrl)) << "the polls started no other search";
}

TEST_F(SlowDiscoveryTest, ChangeNotifiedDuringASlowRefreshIsListedAfterIt)
{
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_TRUE(SearchUnderWay(1));
    LoadSlowItems("TimingSync2");  // notifies the registration of the running refresh
    ASSERT_EQ(1, zusim_WaitNotificationsIdle(kFailsafeMs));
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    EXPECT_EQ(1u, counters.notificationsDelivered);
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1))
        << "the notification made the cache not ready";
    EXPECT_EQ(1u, zusim_SearchCount(kUrl)) << "a second search while the first runs";

    // The running search answers what it saw before the change, so the new
    // list needs the search that the refresh's end lets the next poll start.
    std::vector<std::string> names;
    EXPECT_TRUE(Eventually([&] { return Call(1) == 0 && (names = HandedOut()) == kAfter; }))
        << "last list handed out has " << names.size() << " names";
    EXPECT_TRUE(WaitForThreadsStartedHere());
    EXPECT_EQ(2u, zusim_SearchCount(kUrl));
}

TEST_F(SlowDiscoveryTest, LastReleaseDuringASlowRefreshWaitsForItAndLeavesNothing)
{
    const Clock::time_point launched = Clock::now();
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_TRUE(SearchUnderWay(1));
    const Clock::time_point releasing = Clock::now();
    Release(1);
    const Clock::time_point released = Clock::now();
    EXPECT_GE(released - launched, kSearch) << "returned before the search ended";
    EXPECT_LT(released - releasing, kSearch + kMargin);
    ExpectNothingLeft();
    EXPECT_EQ(1u, zusim_SearchCount(kUrl));
}

// The host unloads the plug-in as soon as the last release returns, while the
// refresh thread that release waited for may still be leaving.
TEST(SlowDiscoveryUnloadTest, UnloadRightAfterTheLastReleaseDuringASlowRefresh)
{
    wbhost_Reset();
    zusim_Reset();
    LoadSlowItems("TimingSync1");
    ASSERT_EQ(0, wbhost_SetAppUrl(1, kUrl, std::char_traits<char>::length(kUrl)));
    std::string error;
    const PluginExports plugin = OpenPlugin(error);
    ASSERT_NE(nullptr, plugin.library) << error;

    HostArrayHandle names = nullptr;
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED,
              plugin.getIOControlNames(1, nullptr, nullptr, &names, nullptr, 0));
    ASSERT_TRUE(SearchUnderWay(1));
    plugin.releasingAppRef(1);
    EXPECT_EQ(0, dlclose(plugin.library));
    EXPECT_TRUE(WaitForThreadsStartedHere()) << "the refresh thread did not end";
    ExpectNothingLeft();
    wbhost_Reset();
    zusim_Reset();
}

}  // namespace
}  // namespace horlotest
