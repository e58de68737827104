// The shares of a scan made with --piece K/N, each as its own ising-batch
// process with one job, as an array job's tasks would run: each share's
// processor time side by side, in one run, so that the ratio of the
// dearest to the cheapest says how even the cut by cost is (1 is a perfect
// cut; a share holds whole pieces, so a little above it is the best there
// is). The scan has two sides, 60 and 30, whose pieces differ fourfold in
// cost: a cut by the count of pieces alone would be far from even.
//
//   build/bench/share_bench --benchmark_repetitions=3
#include "BatchProcess.h"
#include "BenchRatios.h"

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
constexpr int Shares = 6;
const std::vector<std::string> ScanSettings = {"--summary", "--size",   "60,30", "--temperature", "2:2.7:0.1",
                                               "--start",   "auto",     "--sweeps", "100",        "--starts",
                                               "8",         "--jobs",   "1"};

// Processor time (user and system) of every process this one has waited for.
double ChildrenProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Folder;   // where the shares' chains files go

void TimeShare(benchmark::State& state, int share)
{
    std::vector<std::string> arguments = ScanSettings;
    arguments.insert(arguments.end(), {"--piece", std::to_string(share) + "/" + std::to_string(Shares), "--chains",
                                       Folder + "/share-" + std::to_string(share) + ".chains"});
    for (auto _ : state) {
        // The processor time is what counts: a busy machine changes it far
        // less than the time on the clock.
        const double before = ChildrenProcessorSeconds();
        std::string output;
        if (!RunBatchProcess(ISING_BATCH_PATH, arguments, output)) {
            state.SkipWithError("ising-batch failed");
            return;
        }
        state.SetIterationTime(ChildrenProcessorSeconds() - before);
    }
}

std::string ShareName(int share)
{
    return "BM_Share" + std::to_string(share);
}
}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ising-share-bench.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    Folder = pattern;
    std::vector<std::pair<std::string, std::string>> ratios;
    for (int share = 0; share < Shares; ++share) {
        benchmark::RegisterBenchmark(ShareName(share).c_str(), [share](benchmark::State& state) { TimeShare(state, share); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
        if (share > 0)
            ratios.push_back({ShareName(share), ShareName(0)});
    }
    const int status = RunBenchmarksWithRatios(argc, argv, ratios);
    std::printf("each ratio: a share's processor time over share 0's; near 1 for an even cut\n");
    for (int share = 0; share < Shares; ++share)
        std::remove((Folder + "/share-" + std::to_string(share) + ".chains").c_str());
    rmdir(Folder.c_str());
    return status;
}
