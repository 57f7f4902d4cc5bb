// What the host pays per poll once the list is handed out (result 1: one
// readiness check, one version read, one comparison), and what a poll that
// hands out a new list costs for the built-in inventory.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host/HostControl.h"
#include "provider/HostApi.h"

namespace {

typedef int32_t (*GetIOControlNamesFn)(uint32_t, void*, void*, HostArrayHandle*, void*, int32_t);
typedef void (*ReleasingAppRefFn)(uint32_t);

struct Plugin {
    GetIOControlNamesFn getNames = nullptr;
    ReleasingAppRefFn release = nullptr;
};

const Plugin& LoadedPlugin()
{
    static const Plugin plugin = [] {
        Plugin p;
        void* library = dlopen(HORLO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
            std::exit(1);  // NOLINT(concurrency-mt-unsafe): nothing else here calls exit
        }
        p.getNames = reinterpret_cast<GetIOControlNamesFn>(dlsym(library, "GetIOControlNames"));
        p.release = reinterpret_cast<ReleasingAppRefFn>(dlsym(library, "ReleasingAppRef"));
        return p;
    }();
    return plugin;
}

constexpr uint32_t kAppRef = 1;

// Polls until the list is handed out once; the array is freed at once.
void PollUntilListed(const Plugin& plugin)
{
    for (;;) {
        HostArrayHandle names = nullptr;
        const int32_t result = plugin.getNames(kAppRef, nullptr, nullptr, &names, nullptr, 0);
        if (result == 0) {
            wbhost_FreeResultArray(names);
            return;
        }
        if (result != 2) {
            std::fprintf(stderr, "unexpected result %d\n", result);
            std::exit(1);  // NOLINT(concurrency-mt-unsafe): nothing else here calls exit
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void StartTarget(const Plugin& plugin)
{
    const std::string url = "horlo://localhost/system";
    wbhost_SetAppUrl(kAppRef, url.data(), url.size());
    PollUntilListed(plugin);
}

void BM_UnchangedList(benchmark::State& state)
{
    const Plugin& plugin = LoadedPlugin();
    StartTarget(plugin);
    for (auto _ : state) {
        HostArrayHandle names = nullptr;
        benchmark::DoNotOptimize(plugin.getNames(kAppRef, nullptr, nullptr, &names, nullptr, 0));
    }
    plugin.release(kAppRef);
}
BENCHMARK(BM_UnchangedList);

// Each round retires the reference, so the next list comes from a new cache.
void BM_FirstListOfANewTarget(benchmark::State& state)
{
    const Plugin& plugin = LoadedPlugin();
    for (auto _ : state) {
        StartTarget(plugin);
        plugin.release(kAppRef);
    }
}
BENCHMARK(BM_FirstListOfANewTarget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
