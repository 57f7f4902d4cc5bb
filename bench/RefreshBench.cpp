// A refresh of n items through the plug-in, as the host sees it: from the
// forced request to the poll that hands out the new list, polling without
// pause meanwhile; beside the same drain done directly through the library's
// interfaces. Each round starts once the previous refresh thread has ended.
#include <benchmark/benchmark.h>

#include "bench/BenchClock.h"
#include "bench/BenchInventory.h"
#include "bench/DirectDrain.h"
#include "bench/LoadedPlugin.h"
#include "bench/MinimalHost.h"
#include "bench/RefreshThreadWatch.h"

namespace {

using benchinventory::kBenchTarget;
using benchplugin::kAppRef;

void BM_Refresh(benchmark::State& state)
{
    benchinventory::Load(benchinventory::MixedItems(static_cast<std::size_t>(state.range(0))));
    minihost::SetAppUrl(kAppRef, kBenchTarget);
    benchplugin::PollUntilListed(kAppRef);
    for (auto _ : state) {
        benchthreads::SpinUntilRefreshThreadsEnded();
        benchclock::TimeIteration(state, [] {
            HostArrayHandle unused = nullptr;
            benchplugin::GetNames(kAppRef, &unused, 1);
            benchplugin::PollUntilListed(kAppRef);
        });
    }
    benchplugin::Release(kAppRef);
}

void BM_RefreshFloor(benchmark::State& state)
{
    benchinventory::Load(benchinventory::MixedItems(static_cast<std::size_t>(state.range(0))));
    benchfloor::DirectDrain drain(kBenchTarget);
    for (auto _ : state) {
        benchclock::TimeIteration(state, [&drain] { benchmark::DoNotOptimize(drain.Run()); });
    }
}

void Sizes(benchmark::internal::Benchmark* family)
{
    family->UseManualTime()->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(100)->Arg(10000);
}

BENCHMARK(BM_Refresh)->Apply(Sizes);
BENCHMARK(BM_RefreshFloor)->Apply(Sizes);

}  // namespace
