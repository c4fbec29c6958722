// Reading the pairs of a long "/V" switch: a line of up to 120,000 characters
// made of "=" and backslash pairs, the worst a caller can pass. The time grows
// with the line's length, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "core/command_line.h"

namespace {

void BM_CommandLinePairs(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    std::u16string line = u"/S /V A";
    while (line.size() < length) line += u"=\\x\\y";
    for (auto _ : state) {
        CCommandLineEx cl;
        cl.Parse(line.c_str());
        PropertyTable pairs;
        cl.GetPairs(pairs);
        benchmark::DoNotOptimize(pairs.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length * sizeof(char16_t)));
}

BENCHMARK(BM_CommandLinePairs)->Arg(8000)->Arg(32000)->Arg(120000)->Unit(benchmark::kMillisecond);

}  // namespace
