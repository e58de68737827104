/*
 * Gathers a time per item for each benchmark while the library reports its runs, then prints the
 * requested ratios after the library's own closing output. ReportRuns fills the two maps that
 * Finalize looks names up in.
 */
#include "BenchRatios.h"

#include <cstdio>

namespace {
// Time per item in ns: items per second is set by every benchmark here.
double NanosecondsPerItem(const benchmark::BenchmarkReporter::Run& run)
{
    const auto rate = run.counters.find("items_per_second");
    if (rate == run.counters.end() || rate->second.value <= 0)
        return run.GetAdjustedRealTime();
    // For example, 2e8 items per second gives 5 ns per item.
    return 1e9 / rate->second.value;
}
}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // The function name leaves out suffixes such as /real_time, so pairs can use the plain
        // registered names.
        const std::string name = run.run_name.function_name;
        // With repetitions only the median aggregate is kept; the separate repetitions match
        // neither branch.
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median")
                medians_[name] = NanosecondsPerItem(run);
        } else if (run.repetitions <= 1) {
            singles_[name] = NanosecondsPerItem(run);
        }
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    const auto find = [&](const std::string& name, double& value) {
        auto m = medians_.find(name);
        if (m != medians_.end()) {
            value = m->second;
            return true;
        }
        auto s = singles_.find(name);
        if (s != singles_.end()) {
            value = s->second;
            return true;
        }
        return false;
    };
    for (const auto& [slow, fast] : pairs_) {
        double slowNs = 0, fastNs = 0;
        // A pair with a benchmark that did not run, say one filtered out on the command line,
        // prints nothing.
        if (find(slow, slowNs) && find(fast, fastNs) && fastNs > 0)
            std::printf("ratio %s / %s: %.2f  (%.3f ns vs %.3f ns per item)\n", slow.c_str(), fast.c_str(),
                        slowNs / fastNs, slowNs, fastNs);
    }
    std::fflush(stdout);
}

int RunBenchmarksWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs)
{
    // Initialize removes the flags it knows from argv, so what remains is unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
