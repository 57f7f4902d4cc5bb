// Manual timing of one call inside a benchmark iteration whose preparation
// must stay out of the figure.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchclock {

template <class Call>
void TimeIteration(benchmark::State& state, Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
}

}  // namespace benchclock
