// A refresh of n items through the plug-in, as the host sees it: from the
// forced request to the poll that hands out the list that refresh produced,
// polling without pause meanwhile; beside the same drain done directly
// through the library's interfaces on a thread started for it, with the
// calling thread spinning until the names are in. Each round starts once
// every earlier refresh has ended and its list has been handed out, so that
// the first new list can only come from the forced refresh.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "ThreadTracker.h"
#include "bench/BenchClock.h"
#include "bench/BenchInventory.h"
#include "bench/DirectDrain.h"
#include "bench/LoadedPlugin.h"
#include "bench/MinimalHost.h"

namespace {

using benchinventory::kBenchTarget;
using benchplugin::kAppRef;

// The array holds two entries besides the names.
constexpr int32_t kEntriesBesideNames = 2;

struct ForcedRefresh {
    int32_t requested = -1;
    int32_t result = -1;
    HostArrayHandle names = nullptr;
};

ForcedRefresh RefreshUntilNewList()
{
    ForcedRefresh refresh;
    HostArrayHandle unused = nullptr;
    refresh.requested = benchplugin::GetNames(kAppRef, &unused, 1);
    if (refresh.requested != HORLO_WBPROVIDER_REFRESH_REQUESTED) {
        return refresh;
    }
    do {
        refresh.result = benchplugin::GetNames(kAppRef, &refresh.names, 0);
    } while (refresh.result == HORLO_WBPROVIDER_UNCHANGED);
    return refresh;
}

// Why the list handed out is not the forced refresh's, the only refresh
// started in the round, with every name; nullptr when it is.
const char* RoundFault(const ForcedRefresh& refresh, unsigned refreshesStarted,
                       int32_t expectedCount)
{
    if (refresh.requested != HORLO_WBPROVIDER_REFRESH_REQUESTED) {
        return "the forced refresh was not accepted";
    }
    if (refresh.result != HORLO_WBPROVIDER_NEW_LIST) {
        return "a poll answered neither unchanged nor with a new list";
    }
    if (refreshesStarted != 1) {
        return "the list may come from a refresh other than the forced one";
    }
    if (minihost::ResultCount(refresh.names) != expectedCount) {
        return "the new list has not the expected size";
    }
    return nullptr;
}

void BM_Refresh(benchmark::State& state)
{
    benchinventory::Load(benchinventory::MixedItems(static_cast<std::size_t>(state.range(0))));
    const int32_t expectedCount =
        static_cast<int32_t>(benchfloor::DirectDrain(kBenchTarget).Run()) + kEntriesBesideNames;
    minihost::SetAppUrl(kAppRef, kBenchTarget);
    benchplugin::PollUntilSettled(kAppRef);
    for (auto _ : state) {
        benchplugin::Settle(kAppRef);
        const unsigned startedBefore = horlotest::PluginThreads::Started();
        ForcedRefresh refresh;
        benchclock::TimeIteration(state, [&refresh] { refresh = RefreshUntilNewList(); });
        const char* fault =
            RoundFault(refresh, horlotest::PluginThreads::Started() - startedBefore, expectedCount);
        if (refresh.result == HORLO_WBPROVIDER_NEW_LIST) {
            minihost::FreeResultArray(refresh.names);
        }
        if (fault != nullptr) {
            state.SkipWithError(fault);
            break;
        }
    }
    benchplugin::Settle(kAppRef);
    benchplugin::Release(kAppRef);
}

void BM_RefreshFloor(benchmark::State& state)
{
    benchinventory::Load(benchinventory::MixedItems(static_cast<std::size_t>(state.range(0))));
    benchfloor::DirectDrain drain(kBenchTarget);
    for (auto _ : state) {
        std::atomic<bool> installed{false};
        std::thread refresh;
        benchclock::TimeIteration(state, [&] {
            refresh = std::thread([&] {
                benchmark::DoNotOptimize(drain.Run());
                installed.store(true);
            });
            while (!installed.load()) {
            }
        });
        refresh.join();
    }
}

void Sizes(benchmark::internal::Benchmark* family)
{
    family->UseManualTime()->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(100)->Arg(10000);
}

BENCHMARK(BM_Refresh)->Apply(Sizes);
BENCHMARK(BM_RefreshFloor)->Apply(Sizes);

}  // namespace
