// Load plus result building against the cheapest thing that touches the same
// data: copying the input lines once into a vector.

#include "elements/elements.h"
#include "ratio_reporter.h"
#include "textgen.h"

#include <benchmark/benchmark.h>

namespace {

const std::size_t Sizes[] = {101, 10'000, 1'000'000};

void BM_CopyBaseline(benchmark::State& state) {
    const auto lines = bench::RealisticLines(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> copy(lines.begin(), lines.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_LoadAndResult(benchmark::State& state) {
    const elements::StringList input(
        bench::RealisticLines(static_cast<std::size_t>(state.range(0))));
    elements::ElementArray array;
    elements::StringList result;
    for (auto _ : state) {
        elements::LoadElements(input, array);
        elements::BuildResult(input, result, array);
        benchmark::DoNotOptimize(result.Count());
    }
}

void Register(benchmark::internal::Benchmark* b) {
    for (std::size_t n : Sizes) {
        b->Arg(static_cast<std::int64_t>(n));
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CopyBaseline)->Apply(Register);
BENCHMARK(BM_LoadAndResult)->Apply(Register);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t n : Sizes) {
        const std::string arg = std::to_string(n);
        pairs.emplace_back(std::string("BM_LoadAndResult/").append(arg),
                           std::string("BM_CopyBaseline/").append(arg));
    }
    reporter.PrintRatios(pairs, 3.0);
    benchmark::Shutdown();
    return 0;
}
