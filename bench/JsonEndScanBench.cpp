// Diagnostics for the JSON end scan that zuerr_Reserve runs over the whole
// text at every growth of a record: the scan of a writer-built text of string
// members, against strlen of the same text, the least any scan can cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/DiagnosticMembers.h"
#include "zuerr/ErrorRecord.h"
#include "zuerr/VarLine.h"

namespace {

// {"member_00000":"...",...}, written by the writer itself.
std::string DiagnosticText(std::size_t members)
{
    zuerr_ErrorRecord record = zuerr_EmptyRecord();
    char* cursor = zuerr_SetJson(&record, nullptr);
    for (const DiagnosticMember& m : DiagnosticMembers(members)) {
        if (cursor != nullptr) {
            cursor = zuerr_AppendString(&record, cursor, m.name.c_str(), m.value.c_str());
        }
    }
    std::string text = cursor != nullptr ? record.json : "";
    zuerr_Release(&record);
    return text;
}

void BM_FindJsonEnd(benchmark::State& state)
{
    const std::string text = DiagnosticText(static_cast<std::size_t>(state.range(0)));
    if (zusdbg_FindJsonEnd(text.c_str()) != text.c_str() + text.size() - 1) {
        state.SkipWithError("the scan does not end at the closing brace");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(zusdbg_FindJsonEnd(text.c_str()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_FindJsonEndStrlen(benchmark::State& state)
{
    const std::string text = DiagnosticText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const char* p = text.c_str();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(std::strlen(p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_FindJsonEnd)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FindJsonEndStrlen)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
