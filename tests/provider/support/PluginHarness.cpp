/*
 * Gives tests a loaded plug-in, readers for its result arrays and a fixture that cleans up and
 * checks for leftovers. Call records each application reference and array it sees, and TearDown
 * releases and frees them before it inspects the ledgers. The polling helpers build on Call, so
 * every array received on the way is recorded too. ListAfterRefresh adds the search gate, to
 * observe the plug-in while a refresh is certainly under way.
 */
#include "PluginHarness.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"
#include "ResultSlots.h"
#include "ThreadStartControl.h"

namespace horlotest {
namespace {

// Stands for "not written" in the caller's variable.
HostArray* untouchedBlock = nullptr;
const HostArrayHandle kUntouched = &untouchedBlock;

// A slot that cannot be read fails the test but does not stop it, so the remaining slots are still
// read.
Element ReadElement(HostArrayHandle array, size_t slot)
{
    Element element;
    EXPECT_TRUE(ReadSlotAttributes(array, slot, element)) << "slot " << slot;
    return element;
}

}  // namespace

const char* PluginPath()
{
    return HORLO_PLUGIN_PATH;
}

// On failure the returned library is null and error says why, so callers need to test only that
// one field. After success the caller holds the dlopen handle.
PluginExports OpenPlugin(std::string& error)
{
    PluginExports loaded{};
    loaded.library = dlopen(PluginPath(), RTLD_NOW | RTLD_LOCAL);
    if (loaded.library == nullptr) {
        error = std::string("cannot load the plug-in: ") + dlerror();
        return loaded;
    }
    loaded.getIOControlNames =
        reinterpret_cast<GetIOControlNamesFn>(dlsym(loaded.library, "GetIOControlNames"));
    loaded.releasingAppRef =
        reinterpret_cast<ReleasingAppRefFn>(dlsym(loaded.library, "ReleasingAppRef"));
    if (loaded.getIOControlNames == nullptr || loaded.releasingAppRef == nullptr) {
        error = "the plug-in lacks its exports";
        dlclose(loaded.library);
        // Clears the handle just closed and an export that may have been found, leaving nothing
        // that points into the closed library.
        loaded = PluginExports{};
    }
    return loaded;
}

const PluginExports& Plugin()
{
    // A local static is initialised once, even with several threads, so all tests share one loaded
    // plug-in.
    static const PluginExports exports = [] {
        std::string error;
        const PluginExports loaded = OpenPlugin(error);
        if (loaded.library == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return loaded;
    }();
    return exports;
}

// Leaves the array allocated; one obtained through Call is freed in TearDown.
ResultArray ReadResultArray(HostArrayHandle array)
{
    ResultArray result;
    WbhostResultInfo info{};
    EXPECT_EQ(WBHOST_STATUS_OK, wbhost_ReadResult(array, &info));
    result.count = info.count;
    for (size_t slot = 0; slot < info.slots; ++slot) {
        result.slots.push_back(ReadElement(array, slot));
    }
    return result;
}

std::vector<std::string> NamesIn(const ResultArray& array)
{
    std::vector<std::string> names;
    // A complete array ends with two entries that are not names, so a count of 4 gives two names.
    // A count beyond the slots read makes at() throw.
    for (int32_t i = 0; i + 2 < array.count; ++i) {
        for (const std::string& attr : array.slots.at(static_cast<size_t>(i))) {
            if (attr.compare(0, 2, "n=") == 0) {
                names.push_back(attr.substr(2));
            }
        }
    }
    return names;
}

void PluginTest::SetUp()
{
    Plugin();
    wbhost_Reset();
    zusim_Reset();
}

void PluginTest::TearDown()
{
    // Held threads and searches are let go before the releases, which might otherwise wait for
    // them.
    ReleaseThreadStarts();
    zusim_OpenSearchGate();
    // A delivery left held would keep a release below waiting.
    zusim_OpenNotificationGate();
    // Release does not take a reference out of used_, so one the test released itself is released
    // again here.
    for (uint32_t appRef : used_) {
        Plugin().releasingAppRef(appRef);
    }
    for (HostArrayHandle array : arrays_) {
        EXPECT_EQ(WBHOST_STATUS_OK, wbhost_FreeResultArray(array));
    }
    // The ledgers are read after everything was given back and before the resets, which would wipe
    // what they show.
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    EXPECT_EQ(0u, counts.outstanding) << "host handles left";
    EXPECT_EQ(0u, counts.badFrees);
    EXPECT_EQ(0u, wbhost_VariantCount()) << "variants left";
    char live[512];
    zusim_LedgerReport(live, sizeof live);
    EXPECT_EQ(0u, zusim_LiveTotal()) << "library objects left: " << live;
    wbhost_Reset();
    zusim_Reset();
}

void PluginTest::SetUrl(uint32_t appRef, const std::string& url)
{
    ASSERT_EQ(WBHOST_STATUS_OK, wbhost_SetAppUrl(appRef, url.data(), url.size()));
}

int32_t PluginTest::Call(uint32_t appRef, int32_t forceRefresh)
{
    used_.insert(appRef);
    HostArrayHandle out = kUntouched;
    const int32_t result =
        Plugin().getIOControlNames(appRef, nullptr, nullptr, &out, nullptr, forceRefresh);
    touched_ = out != kUntouched;
    // array_ is null both when nothing was written and when null was; touched_ tells the two
    // apart.
    array_ = touched_ ? out : nullptr;
    if (array_ != nullptr) {
        arrays_.push_back(array_);
    }
    return result;
}

void PluginTest::Release(uint32_t appRef)
{
    Plugin().releasingAppRef(appRef);
}

int32_t PluginTest::CallUntilAnswered(uint32_t appRef)
{
    int32_t result = 2;
    // The lambda stores each answer, so result ends as the first one other than 2, or stays 2 when
    // time runs out.
    EXPECT_TRUE(Eventually([&] { return (result = Call(appRef)) != 2; })) << "still refreshing";
    return result;
}

std::vector<std::string> PluginTest::CallUntilNewList(uint32_t appRef)
{
    int32_t result = 2;
    // Polling goes on through "refresh requested" and "unchanged" and ends at a new list or an
    // error code. As an error also ends it successfully, the result is checked again afterwards.
    if (!Eventually([&] {
            return (result = Call(appRef)) == HORLO_WBPROVIDER_NEW_LIST ||
                   result >= HORLO_WBPROVIDER_NO_MEMORY;
        }) ||
        result != HORLO_WBPROVIDER_NEW_LIST) {
        ADD_FAILURE() << "no new list, last answer " << result;
        return {};
    }
    // Refreshes launched by these calls are over before the test goes on.
    EXPECT_TRUE(WaitForThreadsStartedHere());
    // array_ still belongs to the last Call, the one that answered with the new list.
    return NamesIn(ReadResultArray(array_));
}

std::vector<std::string> PluginTest::ListAfterRefresh(uint32_t appRef, int32_t forceRefresh)
{
    // Closed before the call, so that the refresh it launches stops at its search and cannot
    // finish before the second call looks at the state in between.
    zusim_CloseSearchGate();
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(appRef, forceRefresh));
    EXPECT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs)) << "no search started";
    // The refresh has raised ready: the previous version is offered.
    const int32_t meanwhile = Call(appRef);
    EXPECT_TRUE(meanwhile == HORLO_WBPROVIDER_NEW_LIST || meanwhile == HORLO_WBPROVIDER_UNCHANGED)
        << meanwhile;
    // The held refresh can finish only from here on; polling with the gate closed would run into
    // its time limit.
    zusim_OpenSearchGate();
    return CallUntilNewList(appRef);
}

}  // namespace horlotest
