// The host's polls through the real plug-in, loaded with dlopen against the
// stand-in system library and a minimal host, each beside its floor in the
// same binary: an unchanged poll (result 1) on one and on eight threads, and
// the first list of a new target. The array build and the refresh have their
// own units.
#include <benchmark/benchmark.h>

#include <memory>

#include <boost/thread/thread.hpp>

#include "AllocationCount.h"
#include "ThreadTracker.h"
#include "bench/BenchClock.h"
#include "bench/BenchInventory.h"
#include "bench/DirectDrain.h"
#include "bench/LoadedPlugin.h"
#include "bench/MinimalHost.h"
#include "bench/PollFloor.h"

namespace {

using benchinventory::kBenchTarget;
using benchplugin::kAppRef;

constexpr std::size_t kFirstListItems = 100;

// Heap allocations made inside the polls of this thread, per poll, averaged
// over the threads; what the benchmark library does between them is left out.
class AllocationsPerCall {
public:
    template <class Call>
    auto Count(Call call)
    {
        const uint64_t before = horlotest::ThreadAllocations();
        const auto result = call();
        made_ += horlotest::ThreadAllocations() - before;
        return result;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["allocs_per_call"] =
            benchmark::Counter(static_cast<double>(made_) / static_cast<double>(state.iterations()),
                               benchmark::Counter::kAvgThreads);
        state.SetItemsProcessed(state.iterations());
    }

private:
    uint64_t made_ = 0;
};

void BM_Poll(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        benchinventory::Load(benchinventory::MixedItems(8));
        minihost::SetAppUrl(kAppRef, kBenchTarget);
        benchplugin::PollUntilSettled(kAppRef);
    }
    AllocationsPerCall allocations;
    for (auto _ : state) {
        HostArrayHandle names = nullptr;
        benchmark::DoNotOptimize(
            allocations.Count([&] { return benchplugin::GetNames(kAppRef, &names, 0); }));
    }
    allocations.Report(state);
    if (state.thread_index() == 0) {
        benchplugin::Release(kAppRef);
    }
}
BENCHMARK(BM_Poll)->Threads(1)->Threads(8)->UseRealTime();

void BM_PollFloor(benchmark::State& state)
{
    static std::unique_ptr<benchfloor::PollFloor> floor;
    if (state.thread_index() == 0) {
        minihost::SetAppUrl(kAppRef, kBenchTarget);
        floor = std::make_unique<benchfloor::PollFloor>(kBenchTarget);
        HostArrayHandle names = nullptr;
        floor->Poll(kAppRef, &names);
        minihost::FreeResultArray(names);
    }
    AllocationsPerCall allocations;
    for (auto _ : state) {
        HostArrayHandle names = nullptr;
        benchmark::DoNotOptimize(allocations.Count([&] { return floor->Poll(kAppRef, &names); }));
    }
    allocations.Report(state);
    if (state.thread_index() == 0) {
        floor.reset();
    }
}
BENCHMARK(BM_PollFloor)->Threads(1)->Threads(8)->UseRealTime();

// From the first call for a target without a cache to the call that hands
// out its list, waiting blocked for the refresh meanwhile; each round retires
// the reference afterwards, untimed.
void BM_FirstList(benchmark::State& state)
{
    benchinventory::Load(benchinventory::MixedItems(kFirstListItems));
    minihost::SetAppUrl(kAppRef, kBenchTarget);
    // A framework of the floor's stays open, so that the library's own
    // delivery thread is not started and stopped with every cache.
    const benchfloor::DirectDrain openFramework(kBenchTarget);
    for (auto _ : state) {
        benchclock::TimeIteration(state, [] {
            HostArrayHandle untouched = nullptr;
            benchplugin::GetNames(kAppRef, &untouched, 0);
            horlotest::PluginThreads::WaitGone();
            benchplugin::PollUntilListed(kAppRef);
        });
        benchplugin::Release(kAppRef);
    }
}
BENCHMARK(BM_FirstList)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_FirstListFloor(benchmark::State& state)
{
    benchinventory::Load(benchinventory::MixedItems(kFirstListItems));
    benchfloor::DirectDrain drain(kBenchTarget);
    for (auto _ : state) {
        benchclock::TimeIteration(state, [&drain] {
            boost::thread refresh([&drain] { drain.Run(); });
            refresh.join();
        });
    }
}
BENCHMARK(BM_FirstListFloor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
