// Loading and unloading the plug-in the way the host does, each test in a
// process of its own so that the process's exit is part of the check.
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "PluginHarness.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

TEST(UnloadTest, ExportsExactlyTheTwoEntryPoints)
{
    const std::string command = std::string("nm -D --defined-only ") + PluginPath();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char name[512];
        if (std::sscanf(line, "%*s %*s %511s", name) == 1) {
            defined.insert(name);
        }
    }
    ASSERT_EQ(0, pclose(pipe));
    EXPECT_EQ((std::set<std::string>{"GetIOControlNames", "ReleasingAppRef"}), defined);
}

// A detached refresh thread may still be leaving plug-in code when the host
// unloads right after the last release; the plug-in therefore stays mapped.
TEST(UnloadTest, StaysMappedAfterTheHostUnloadsIt)
{
    LoadItems({Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")})});
    ASSERT_EQ(0, wbhost_SetAppUrl(1, "horlo://localhost", 17));

    std::string error;
    const PluginExports plugin = OpenPlugin(error);
    ASSERT_NE(nullptr, plugin.library) << error;
    void* library = plugin.library;
    const GetIOControlNamesFn get = plugin.getIOControlNames;
    const ReleasingAppRefFn release = plugin.releasingAppRef;

    HostArrayHandle names = nullptr;
    ASSERT_TRUE(Eventually([&] { return get(1, nullptr, nullptr, &names, nullptr, 0) != 2; }));
    // A refresh that has only just finished when the last reference goes.
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, get(1, nullptr, nullptr, &names, nullptr, 1));
    release(1);
    if (names != nullptr) {
        wbhost_FreeResultArray(names);
    }
    EXPECT_EQ(0u, zusim_LiveTotal());

    EXPECT_EQ(0, dlclose(library));
    void* still = dlopen(PluginPath(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, still) << "unmapped by dlclose";
    if (still != nullptr) {
        dlclose(still);
    }
}

}  // namespace
}  // namespace horlotest
