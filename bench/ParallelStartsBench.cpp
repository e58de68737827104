// ising-batch itself, the real executable, making 16 Starts of 500 sweeps
// (a row per sweep) with one job and with a worker for every processor, in
// the same run: the ratio printed is the speed-up of the whole tool, worker
// pool, simulation and output together.
//
//   build/bench/parallel_bench
//   taskset -c 0-7 build/bench/parallel_bench
#include "BatchProcess.h"
#include "BenchRatios.h"

#include "ParallelStarts.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
constexpr long BenchStarts = 16;
constexpr long BenchSweeps = 500;
constexpr double GoalPerProcessor = 0.7;
constexpr int GoalProcessorsAtMost = 8;

// Runs ising-batch with --jobs jobs; its standard output, or false.
bool RunBatch(int jobs, std::string& output)
{
    return RunBatchProcess(ISING_BATCH_PATH, {"--starts", std::to_string(BenchStarts), "--sweeps",
                                              std::to_string(BenchSweeps), "--jobs", std::to_string(jobs)},
                           output);
}

// The output of the first run, which every later run must repeat.
std::string FirstOutput;

void TimeBatch(benchmark::State& state, int jobs)
{
    for (auto _ : state) {
        std::string output;
        if (!RunBatch(jobs, output)) {
            state.SkipWithError("ising-batch failed");
            return;
        }
        if (FirstOutput.empty())
            FirstOutput = output;
        if (output != FirstOutput) {
            state.SkipWithError("the output differs from the first run's");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * BenchStarts * BenchSweeps);   // sweeps
    state.counters["jobs"] = jobs;
}

void BM_StartsOneJob(benchmark::State& state)
{
    TimeBatch(state, 1);
}
BENCHMARK(BM_StartsOneJob)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartsAllProcessors(benchmark::State& state)
{
    TimeBatch(state, AvailableProcessors());
}
BENCHMARK(BM_StartsAllProcessors)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    const int processors = AvailableProcessors();
    const int status = RunBenchmarksWithRatios(argc, argv, {{"BM_StartsOneJob", "BM_StartsAllProcessors"}});
    std::printf("processors available: %d; goal for the ratio: at least %.1f (%.1f x %d)\n", processors,
                GoalPerProcessor * std::min(processors, GoalProcessorsAtMost), GoalPerProcessor,
                std::min(processors, GoalProcessorsAtMost));
    return status;
}
