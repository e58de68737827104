// What measuring costs in ising-batch, the real executable with one job: a
// row every sweep and the summary (every sweep measured) against a bare run
// of the same sweeps that writes only its first and last rows, in one run.
// The same bare run with the plain kernel (ISING_SWEEP_KERNEL=portable) gives
// that kernel's cost end to end.
//
//   taskset -c 2 build/bench/batch_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BatchProcess.h"
#include "BenchRatios.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr long BenchSweeps = 1000;
constexpr double GoalRatio = 1.10;   // a row every sweep, or the summary, against a bare run

// Each benchmark's output, from its first run: every later run, and the
// bare run with the other kernel, must repeat it.
std::map<std::string, std::string> FirstOutputs;

void TimeBatch(benchmark::State& state, const std::string& sameAs, std::vector<std::string> arguments,
               const BatchEnvironment& environment = {})
{
    arguments.insert(arguments.end(), {"--sweeps", std::to_string(BenchSweeps), "--jobs", "1"});
    for (auto _ : state) {
        std::string output;
        if (!RunBatchProcess(ISING_BATCH_PATH, arguments, output, environment)) {
            state.SkipWithError("ising-batch failed");
            return;
        }
        const auto first = FirstOutputs.emplace(sameAs, output).first;
        if (output != first->second) {
            state.SkipWithError("the output differs from an earlier run's");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * BenchSweeps);   // sweeps
}

void BM_BatchBare(benchmark::State& state)
{
    TimeBatch(state, "bare", {"--every", std::to_string(BenchSweeps)});
}
BENCHMARK(BM_BatchBare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchRowEverySweep(benchmark::State& state)
{
    TimeBatch(state, "rows", {});
}
BENCHMARK(BM_BatchRowEverySweep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchSummary(benchmark::State& state)
{
    TimeBatch(state, "summary", {"--summary"});
}
BENCHMARK(BM_BatchSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchBarePortable(benchmark::State& state)
{
    TimeBatch(state, "bare", {"--every", std::to_string(BenchSweeps)}, {"ISING_SWEEP_KERNEL", "portable"});
}
BENCHMARK(BM_BatchBarePortable)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    const int status = RunBenchmarksWithRatios(argc, argv,
                                               {{"BM_BatchRowEverySweep", "BM_BatchBare"},
                                                {"BM_BatchSummary", "BM_BatchBare"},
                                                {"BM_BatchBarePortable", "BM_BatchBare"}});
    std::printf("goal: a row every sweep and the summary each at most %.2f x the bare run\n", GoalRatio);
    return status;
}
