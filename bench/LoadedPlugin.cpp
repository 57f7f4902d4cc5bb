/*
 * Loads the plug-in with dlopen and drives its two exports the way a host would, adding loops that
 * bring it to a known state before timing. GetNames and Release pass straight through, while the
 * other functions poll with GetNames and use the thread tracker to wait for refresh threads to
 * end. Lists received while polling are freed here; a list returned by GetNames belongs to the
 * caller.
 */
#include "bench/LoadedPlugin.h"

#include <dlfcn.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>

#include "CodeMap.h"
#include "ThreadTracker.h"
#include "bench/MinimalHost.h"

namespace benchplugin {
namespace {

typedef int32_t (*GetIOControlNamesFn)(uint32_t, void*, void*, HostArrayHandle*, void*, int32_t);
typedef void (*ReleasingAppRefFn)(uint32_t);

struct Exports {
    GetIOControlNamesFn getNames = nullptr;
    ReleasingAppRefFn release = nullptr;
};

[[noreturn]] void Fail(const char* what, long value)
{
    std::fprintf(stderr, "%s (%ld)\n", what, value);
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): a failed run ends, flushing output
}

// The first call loads the library, and the static makes threads that arrive together wait for
// that one load. The library is never closed, so the function pointers stay valid until the
// program ends.
const Exports& Plugin()
{
    static const Exports exports = [] {
        void* library = dlopen(HORLO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
            std::exit(1);  // NOLINT(concurrency-mt-unsafe): a failed run ends, flushing output
        }
        // The thread tracker tells the plug-in's refresh threads by the code map.
        horlotest::CodeMap::Build(HORLO_PLUGIN_PATH);
        Exports found;
        found.getNames = reinterpret_cast<GetIOControlNamesFn>(dlsym(library, "GetIOControlNames"));
        found.release = reinterpret_cast<ReleasingAppRefFn>(dlsym(library, "ReleasingAppRef"));
        return found;
    }();
    return exports;
}

}  // namespace

int32_t GetNames(uint32_t appRef, HostArrayHandle* outNames, int32_t forceRefresh)
{
    return Plugin().getNames(appRef, nullptr, nullptr, outNames, nullptr, forceRefresh);
}

void Release(uint32_t appRef)
{
    Plugin().release(appRef);
}

void PollUntilListed(uint32_t appRef)
{
    for (;;) {
        HostArrayHandle names = nullptr;
        const int32_t result = GetNames(appRef, &names, 0);
        if (result == HORLO_WBPROVIDER_NEW_LIST) {
            const int32_t count = minihost::ResultCount(names);
            minihost::FreeResultArray(names);
            // A list holds two entries besides the names, so a count of 2 means no names yet. With
            // an inventory that yields no names this loop would not end.
            if (count > 2) {
                return;
            }
        } else if (result != HORLO_WBPROVIDER_UNCHANGED &&
                   result != HORLO_WBPROVIDER_REFRESH_REQUESTED) {
            Fail("unexpected result", result);
        }
    }
}

// An unchanged answer counts only after the refresh threads are gone; otherwise a running refresh
// could still install a new list. Any other answer starts another round.
void Settle(uint32_t appRef)
{
    for (;;) {
        horlotest::PluginThreads::WaitGone();
        HostArrayHandle names = nullptr;
        const int32_t result = GetNames(appRef, &names, 0);
        if (result == HORLO_WBPROVIDER_UNCHANGED) {
            return;
        }
        if (result == HORLO_WBPROVIDER_NEW_LIST) {
            minihost::FreeResultArray(names);
        }
    }
}

void PollUntilSettled(uint32_t appRef)
{
    PollUntilListed(appRef);
    Settle(appRef);
}

void RefreshAndWait(uint32_t appRef)
{
    // Lets an earlier refresh finish first, so that the forced call starts its own. The second
    // wait lasts until that one is done, and the next poll can then find its result.
    horlotest::PluginThreads::WaitGone();
    HostArrayHandle unused = nullptr;
    const int32_t result = GetNames(appRef, &unused, 1);
    if (result != HORLO_WBPROVIDER_REFRESH_REQUESTED) {
        Fail("a forced refresh answered", result);
    }
    horlotest::PluginThreads::WaitGone();
}

}  // namespace benchplugin
