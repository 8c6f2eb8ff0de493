#pragma once

// Runs a measured benchmark beside its baseline over the same input sizes, in
// one process, and prints measured/baseline per size (using the median where
// repetitions are asked for) with the peak memory of the run. The ratio, not
// the time, is the figure to compare: these machines are shared and noisy.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // measured/baseline, or a negative number when either was not run.
    [[nodiscard]] double Ratio(const std::string& measured, const std::string& baseline) const {
        const auto m = times_.find(measured);
        const auto b = times_.find(baseline);
        if (m == times_.end() || b == times_.end() || b->second <= 0) {
            return -1;
        }
        return m->second / b->second;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

using BenchmarkFunction = void (*)(benchmark::State&);

struct Comparison {
    const char* measuredName;
    BenchmarkFunction measured;
    const char* baselineName;
    BenchmarkFunction baseline;
    std::vector<std::int64_t> sizes;
    double target;
};

[[nodiscard]] inline double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Registers each comparison's baseline and measured benchmark over its sizes,
// runs what the command line selects and prints every ratio it can.
// Colour as --benchmark_color says (the library applies it only to its own
// reporter), and by default only on a terminal.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    bool color = isatty(fileno(stdout)) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_color=", 0) == 0) {
            const std::string value = arg.substr(18);
            color = value == "true" || value == "yes" || value == "1" ||
                    (value == "auto" && isatty(fileno(stdout)) != 0);
        }
    }
    return color ? benchmark::ConsoleReporter::OO_ColorTabular
                 : benchmark::ConsoleReporter::OO_Tabular;
}

inline int RunComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons,
                          benchmark::TimeUnit unit) {
    const auto options = ConsoleOptions(argc, argv);
    for (const Comparison& c : comparisons) {
        for (const auto& [name, function] :
             {std::pair{c.baselineName, c.baseline}, std::pair{c.measuredName, c.measured}}) {
            auto* registered = benchmark::RegisterBenchmark(name, function);
            for (std::int64_t n : c.sizes) {
                registered->Arg(n);
            }
            registered->Unit(unit);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    RatioReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Comparison& c : comparisons) {
        for (std::int64_t n : c.sizes) {
            const std::string size = std::string("/").append(std::to_string(n));
            const double ratio = reporter.Ratio(std::string(c.measuredName).append(size),
                                                std::string(c.baselineName).append(size));
            if (ratio >= 0) {
                std::printf("ratio %s / %s at %lld: %.2f (target <= %.2f)%s\n", c.measuredName,
                            c.baselineName, static_cast<long long>(n), ratio, c.target,
                            ratio <= c.target ? "" : "  OVER TARGET");
            }
        }
    }
    std::printf("peak memory of this run: %.1f MiB\n", PeakMemoryMiB());
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
