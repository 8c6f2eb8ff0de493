#pragma once

// A console reporter that also remembers each benchmark's time per iteration
// (the median when repetitions are asked for), so a benchmark main can print
// the ratio of a measurement to its baseline from the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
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

    // Prints measured/baseline for every pair whose two names were both run.
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs,
                     double target) const {
        for (const auto& [measured, baseline] : pairs) {
            const auto m = times_.find(measured);
            const auto b = times_.find(baseline);
            if (m == times_.end() || b == times_.end() || b->second <= 0) {
                continue;
            }
            const double ratio = m->second / b->second;
            std::printf("ratio %-40s / %-40s = %6.2f (target <= %.2f)%s\n", measured.c_str(),
                        baseline.c_str(), ratio, target, ratio <= target ? "" : "  OVER TARGET");
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

} // namespace bench
