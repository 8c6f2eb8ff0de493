// Load plus result building against the cheapest thing that touches the same
// data: copying the input lines once into a vector.

#include "bench/ratio_reporter.h"
#include "bench/textgen.h"
#include "elements/elements.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CopyBaseline(benchmark::State& state) {
    // The lines are made before the loop, so the timing covers only the copy and freeing it again.
    const auto lines = bench::RealisticLines(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> copy(lines.begin(), lines.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_LoadAndResult(benchmark::State& state) {
    const elements::StringList input(
        bench::RealisticLines(static_cast<std::size_t>(state.range(0))));
    // Array and result outlive the rounds: for more than 101 lines the array grows in the first
    // round, and later rounds overwrite entries that are already there.
    elements::ElementArray array;
    elements::StringList result;
    for (auto _ : state) {
        elements::LoadElements(input, array);
        elements::BuildResult(input, result, array);
        benchmark::DoNotOptimize(result.Count());
    }
}

} // namespace

int main(int argc, char** argv) {
    // 101 is the array's starting size, so that run never grows it; the larger two do. A ratio
    // above 3.0 is marked in the printout but does not change the exit code.
    return bench::RunComparisons(argc, argv,
                                 {{"BM_LoadAndResult",
                                   BM_LoadAndResult,
                                   "BM_CopyBaseline",
                                   BM_CopyBaseline,
                                   {101, 10'000, 1'000'000},
                                   3.0}},
                                 benchmark::kMicrosecond);
}
