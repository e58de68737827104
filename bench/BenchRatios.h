#pragma once
// A console reporter that also prints, at the end, the ratio of the medians
// (or single runs) of named benchmark pairs measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pair: {slow, fast}; the ratio printed is time(slow) / time(fast).
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> medians_;   // per name: ns per item, median where repeated
    std::map<std::string, double> singles_;
};

// Runs the benchmarks given on the command line with a RatioReporter.
int RunBenchmarksWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs);
