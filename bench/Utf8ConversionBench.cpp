// Throughput of the conversions every library call pays for: one counting
// pass, one allocation and one converting pass per string.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

std::string MixedText(std::size_t bytes)
{
    // ASCII, two-, three- and four-byte sequences in turn, as device names mix them.
    static const std::string pieces[] = {"horlo://", "\xC3\xA9", "\xE2\x82\xAC",
                                         "\xF0\x9F\x95\x92"};
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) text += pieces[i % 4];
    return text;
}

void BM_Utf8ToWide(benchmark::State& state)
{
    const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
    std::wstring out;
    for (auto _ : state) {
        zu::core::Utf8ToWide(text.data(), text.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToWide)->Arg(32)->Arg(1024)->Arg(int64_t{64} * 1024);

void BM_WideToUtf8(benchmark::State& state)
{
    std::wstring wide;
    const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
    zu::core::Utf8ToWide(text.data(), text.size(), wide);
    std::string out;
    for (auto _ : state) {
        zu::core::WideToUtf8(wide.c_str(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WideToUtf8)->Arg(32)->Arg(1024)->Arg(int64_t{64} * 1024);

}  // namespace
