// An ensemble of 28 Starts of the real ising-batch (200 sweeps each, a row
// per sweep) with --jobs 1, 2, 4, 8 and 14, in one run: the speed-up per
// job count. Next to --jobs 8, the same Starts as 8 independent ising-batch
// processes (--first-start and --starts splitting the ensemble as the pool
// hands it out, each with one job) show what the machine gives 8 processes
// at once with no pool: the ratio of the two is what the pool itself costs
// (its forks, pipes and the parent's merge of the rows). Each also counts
// the processor time its runs take, all their processes together
// (cpu_ms_per_run), which a busy machine changes far less than the time.
//
//   build/bench/ensemble_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "BatchProcess.h"
#include "BenchRatios.h"

#include "ParallelStarts.h"

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {
constexpr long EnsembleStarts = 28;
constexpr long EnsembleSweeps = 200;
constexpr int JobCounts[] = {1, 2, 4, 8, 14};
constexpr int IndependentProcesses = 8;

const std::vector<std::string> EnsembleSettings = {"--sweeps", std::to_string(EnsembleSweeps)};

// Processor time (user and system) of every process this one has waited
// for, their own waited-for children included: ising-batch and its workers.
double ChildrenProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Time alone depends on how busy the machine's other cores are; the
// processor time that a run takes in all its processes much less so.
void CountProcessorTime(benchmark::State& state, double secondsBefore)
{
    state.counters["cpu_ms_per_run"] =
        benchmark::Counter(1e3 * (ChildrenProcessorSeconds() - secondsBefore), benchmark::Counter::kAvgIterations);
}

// The output of --jobs 1, which every other way must repeat.
std::string EnsembleOutput;

bool SameAsFirst(benchmark::State& state, const std::string& output)
{
    if (EnsembleOutput.empty())
        EnsembleOutput = output;
    if (output == EnsembleOutput)
        return true;
    state.SkipWithError("the output differs from an earlier run's");
    return false;
}

void TimeJobs(benchmark::State& state, int jobs)
{
    std::vector<std::string> arguments = EnsembleSettings;
    arguments.insert(arguments.end(), {"--starts", std::to_string(EnsembleStarts), "--jobs", std::to_string(jobs)});
    const double before = ChildrenProcessorSeconds();
    for (auto _ : state) {
        std::string output;
        if (!RunBatchProcess(ISING_BATCH_PATH, arguments, output)) {
            state.SkipWithError("ising-batch failed");
            return;
        }
        if (!SameAsFirst(state, output))
            return;
    }
    CountProcessorTime(state, before);
    state.SetItemsProcessed(state.iterations() * EnsembleStarts * EnsembleSweeps);   // sweeps
}

// The ensemble in IndependentProcesses pieces of consecutive Starts, the
// first pieces one Start longer: as many rounds as the pool needs.
std::vector<BatchCommand> IndependentPieces()
{
    std::vector<BatchCommand> pieces;
    long first = 1;
    for (int k = 0; k < IndependentProcesses; ++k) {
        const long starts = EnsembleStarts / IndependentProcesses + (k < EnsembleStarts % IndependentProcesses ? 1 : 0);
        BatchCommand piece;
        piece.arguments = EnsembleSettings;
        piece.arguments.insert(piece.arguments.end(), {"--first-start", std::to_string(first), "--starts",
                                                       std::to_string(starts), "--jobs", "1"});
        pieces.push_back(piece);
        first += starts;
    }
    return pieces;
}

void BM_IndependentProcesses(benchmark::State& state)
{
    const std::vector<BatchCommand> pieces = IndependentPieces();
    const double before = ChildrenProcessorSeconds();
    for (auto _ : state) {
        std::vector<std::string> outputs;
        if (!RunBatchProcesses(ISING_BATCH_PATH, pieces, outputs)) {
            state.SkipWithError("ising-batch failed");
            return;
        }
        // Each piece begins with the header; the ensemble has it once.
        std::string joined = outputs.front();
        for (size_t k = 1; k < outputs.size(); ++k)
            joined += outputs[k].substr(outputs[k].find('\n') + 1);
        if (!SameAsFirst(state, joined))
            return;
    }
    CountProcessorTime(state, before);
    state.SetItemsProcessed(state.iterations() * EnsembleStarts * EnsembleSweeps);
}

std::string JobsName(int jobs)
{
    return "BM_Jobs" + std::to_string(jobs);
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> ratios;
    for (const int jobs : JobCounts) {
        benchmark::RegisterBenchmark(JobsName(jobs).c_str(), [jobs](benchmark::State& state) { TimeJobs(state, jobs); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        if (jobs > 1)
            ratios.push_back({JobsName(1), JobsName(jobs)});
    }
    benchmark::RegisterBenchmark("BM_IndependentProcesses", BM_IndependentProcesses)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    ratios.push_back({JobsName(IndependentProcesses), "BM_IndependentProcesses"});
    const int status = RunBenchmarksWithRatios(argc, argv, ratios);
    std::printf("processors available: %d; BM_Jobs1 / BM_JobsJ is the speed-up with J jobs, at most %ld / "
                "ceil(%ld / J) rounds; BM_Jobs8 / BM_IndependentProcesses is the pool's own cost\n",
                AvailableProcessors(), EnsembleStarts, EnsembleStarts);
    return status;
}
