// What the minimal host costs alone: its URL query, and its calls for one
// name of a result array.
#include <benchmark/benchmark.h>

#include "bench/BenchInventory.h"
#include "bench/LoadedPlugin.h"
#include "bench/MinimalHost.h"
#include "bench/PollFloor.h"

namespace {

void BM_HostUrlQuery(benchmark::State& state)
{
    minihost::SetAppUrl(benchplugin::kAppRef, benchinventory::kBenchTarget);
    for (auto _ : state) {
        HostStrHandle url = nullptr;
        benchmark::DoNotOptimize(HostQueryAppUrl(benchplugin::kAppRef, &url));
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_HostUrlQuery);

// The six calls the plug-in makes per name, for a name of 24 bytes.
void BM_HostPerName(benchmark::State& state)
{
    HostVariant slot = nullptr;
    for (auto _ : state) {
        benchfloor::HandOutName(&slot, "horlo://192.0.2.10/system");
    }
    benchmark::DoNotOptimize(slot);
}
BENCHMARK(BM_HostPerName);

// Allocation and release of the array for no names.
void BM_HostEmptyArray(benchmark::State& state)
{
    for (auto _ : state) {
        void** array = HostAllocZeroedHandle(24);
        benchmark::DoNotOptimize(array);
        HostFreeHandle(array);
    }
}
BENCHMARK(BM_HostEmptyArray);

}  // namespace
