// GetNames on the cache itself: the host passes an empty vector, other
// callers may not.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "Inventory.h"
#include "cache/SysapiCache.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

// Loads two items into the simulated library, waits for one background refresh of a cache and then
// calls GetNames on an empty vector and on one that already holds strings. Both calls read the
// same finished list, so the wait on the version has to come before them.
TEST(SysapiCacheNamesTest, AppendsTheNamesInByteOrderAfterWhatTheVectorHolds)
{
    zusim_Reset();
    LoadItems({
        Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
        Item("clock", {Eligible(), ProductCode(0x7005), OwnName("Clock-1")}),
    });
    // Capital C (0x43) sorts before h (0x68), so the clock comes first although the system was
    // loaded first.
    const std::vector<std::string> listed = {"Clock-1", "horlo://localhost/system"};
    const auto cache = boost::make_shared<horlo::SysapiCache>("horlo://localhost/system");
    cache->RequestRefresh();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The version goes from 100 to 101 with the first list; the deadline turns a refresh that
    // never ends into a failed assertion.
    while (cache->GetVersion() == 100 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(cache->GetVersion(), 101);

    std::vector<std::string> empty;
    cache->GetNames(empty);
    EXPECT_EQ(empty, listed);

    // These two are out of order, so sorting the whole vector would move them.
    std::vector<std::string> held = {"zz-first", "aa-second"};
    cache->GetNames(held);
    EXPECT_EQ(held, (std::vector<std::string>{"zz-first", "aa-second", "Clock-1",
                                              "horlo://localhost/system"}));
}

}  // namespace
}  // namespace horlotest
