// A poll that hands out a new list (result 0) of n names, beside the host
// calls for the same names plus the copy of a name set filled on another
// thread. Each round first installs a new version, untimed, from the same
// inventory: the plug-in through a forced refresh, the floor through a set
// that a thread drains from the library directly, so that both start from
// what a refresh leaves in the caches. Both run on one processor with the
// threads they start, so that the caches a round starts from are the same
// for both: left to the scheduler, the refresh lands on the poll's processor
// in some rounds and on another in others, and that alone moves a small
// build's mean by half.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "bench/BenchClock.h"
#include "bench/BenchInventory.h"
#include "bench/DirectDrain.h"
#include "bench/LoadedPlugin.h"
#include "bench/MinimalHost.h"
#include "bench/PollFloor.h"
#include "bench/SameCpu.h"

namespace {

using benchinventory::kBenchTarget;
using benchplugin::kAppRef;

void CheckList(benchmark::State& state, int32_t result, HostArrayHandle names)
{
    if (result != 0 || minihost::ResultCount(names) != state.range(0) + 2) {
        state.SkipWithError("no new list of the expected size");
    }
    minihost::FreeResultArray(names);
}

void BM_ArrayBuild(benchmark::State& state)
{
    benchinventory::Load(benchinventory::NamedDevices(static_cast<std::size_t>(state.range(0))));
    minihost::SetAppUrl(kAppRef, kBenchTarget);
    const benchcpu::SameCpu cpu;
    if (!cpu.Pinned()) state.SkipWithError("cannot keep the benchmark on one processor");
    for (auto _ : state) {
        benchplugin::RefreshAndWait(kAppRef);
        HostArrayHandle names = nullptr;
        int32_t result = -1;
        benchclock::TimeIteration(state,
                                  [&] { result = benchplugin::GetNames(kAppRef, &names, 0); });
        CheckList(state, result, names);
    }
    benchplugin::Release(kAppRef);
}

void BM_ArrayBuildFloor(benchmark::State& state)
{
    benchinventory::Load(benchinventory::NamedDevices(static_cast<std::size_t>(state.range(0))));
    minihost::SetAppUrl(kAppRef, kBenchTarget);
    benchfloor::DirectDrain drain(kBenchTarget);
    benchfloor::PollFloor floor(kBenchTarget);
    const benchcpu::SameCpu cpu;
    if (!cpu.Pinned()) state.SkipWithError("cannot keep the benchmark on one processor");
    for (auto _ : state) {
        std::thread refresh([&] {
            std::set<std::string> names = drain.Collect();
            floor.Cache().Install(names);
        });
        refresh.join();
        HostArrayHandle names = nullptr;
        int32_t result = -1;
        benchclock::TimeIteration(state, [&] { result = floor.Poll(kAppRef, &names); });
        CheckList(state, result, names);
    }
}

// Fewer rounds for more names: each round also pays an untimed refresh. The
// small builds take many, since a round that the machine interrupts weighs
// on their mean as much as hundreds of calls.
void Sizes(benchmark::internal::Benchmark* family)
{
    family->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ArrayBuild)->Apply(Sizes)->Arg(0)->Iterations(20000);
BENCHMARK(BM_ArrayBuild)->Apply(Sizes)->Arg(10)->Iterations(20000);
BENCHMARK(BM_ArrayBuild)->Apply(Sizes)->Arg(1000)->Iterations(1000);
BENCHMARK(BM_ArrayBuild)->Apply(Sizes)->Arg(100000)->Iterations(5);
BENCHMARK(BM_ArrayBuildFloor)->Apply(Sizes)->Arg(0)->Iterations(20000);
BENCHMARK(BM_ArrayBuildFloor)->Apply(Sizes)->Arg(10)->Iterations(20000);
BENCHMARK(BM_ArrayBuildFloor)->Apply(Sizes)->Arg(1000)->Iterations(1000);
BENCHMARK(BM_ArrayBuildFloor)->Apply(Sizes)->Arg(100000)->Iterations(5);

}  // namespace
