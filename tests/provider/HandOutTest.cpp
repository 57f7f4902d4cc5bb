// Which version a list is handed out under when a refresh ends while the
// host builds the array: the version compared before the names were copied,
// so that the newer list still reaches the host.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostAllocationHook.h"
#include "Inventory.h"
#include "PluginHarness.h"
#include "ThreadStartControl.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

const char* const kUrl = "horlo://localhost";
const std::vector<std::string> kFirst = {"Clock-1", "horlo://localhost/system"};
const std::vector<std::string> kSecond = {"Clock-2", "horlo://localhost/system"};

void LoadClock(const std::string& name)
{
    LoadItems({
        Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
        Item("clock", {Eligible(), ProductCode(0x7005), OwnName(name)}),
    });
}

class HandOutTest : public PluginTest {};

TEST_F(HandOutTest, ARefreshEndingWhileTheArrayIsBuiltIsHandedOutNext)
{
    LoadClock("Clock-1");
    SetUrl(1, kUrl);
    ASSERT_EQ(kFirst, ListAfterRefresh(1));
    // A newer version of the same names, not handed out yet.
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    ASSERT_TRUE(WaitForThreadsStartedHere());

    // A change that only the next refresh sees; its notification is held, so
    // that the cache stays ready.
    zusim_CloseNotificationGate();
    LoadClock("Clock-2");
    ASSERT_EQ(1, zusim_WaitNotificationHeld(kFailsafeMs));
    zusim_CloseSearchGate();
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    ASSERT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs));

    // The names are copied before the array is allocated: the refresh ends
    // after the copy.
    RunInsideNextHostAllocation([] {
        zusim_OpenSearchGate();
        EXPECT_TRUE(WaitForThreadsStartedHere());
    });
    ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
    ASSERT_TRUE(RanInsideHostAllocation());
    EXPECT_EQ(kFirst, NamesIn(ReadResultArray(array())));

    ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1)) << "the refresh's list was taken as handed out";
    EXPECT_EQ(kSecond, NamesIn(ReadResultArray(array())));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
}

}  // namespace
}  // namespace horlotest
