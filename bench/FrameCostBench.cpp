// What frames cost in ising-batch, the real executable with one job: a frame
// every sweep (--frames, PNG encoding, files and the sync at the end
// included) against a bare run of the same sweeps that writes only its first
// and last rows, in one run. Into a new folder each time, and into the
// folder of the time before with --frames-replace, where the new series is
// written beside the earlier one and then takes its place.
//
//   taskset -c 2 build/bench/frame_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BatchProcess.h"
#include "BenchRatios.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr long BenchSweeps = 1000;
constexpr double GoalRatio = 2.0;   // a frame every sweep against a bare run
constexpr long FramesARun = BenchSweeps + 1;   // pass 0 too

std::string BenchFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/ising-frame-bench.XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "");
    }();
    return folder;
}

long FramesIn(const std::string& folder)
{
    long frames = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(d))
            frames += std::string(entry->d_name).rfind("start-", 0) == 0 ? 1 : 0;
        closedir(d);
    }
    return frames;
}

bool RemoveFolder(const std::string& folder)
{
    return std::system(("rm -rf '" + folder + "'").c_str()) == 0;
}

std::vector<std::string> Arguments(std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), {"--sweeps", std::to_string(BenchSweeps), "--jobs", "1"});
    return arguments;
}

void BM_BatchBare(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sync();
        state.ResumeTiming();
        std::string output;
        if (!RunBatchProcess(ISING_BATCH_PATH, Arguments({"--every", std::to_string(BenchSweeps)}), output)) {
            state.SkipWithError("ising-batch failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * BenchSweeps);   // sweeps
}
BENCHMARK(BM_BatchBare)->Unit(benchmark::kMillisecond)->UseRealTime();

// replacing: into the folder of the run before, which holds a whole series.
void TimeFrames(benchmark::State& state, bool replacing)
{
    const std::string frames = BenchFolder() + (replacing ? "/replaced" : "/new");
    std::vector<std::string> arguments = {"--every", std::to_string(BenchSweeps), "--frames", frames};
    if (replacing)
        arguments.push_back("--frames-replace");
    arguments = Arguments(arguments);
    std::string output;
    if (replacing && !RunBatchProcess(ISING_BATCH_PATH, arguments, output)) {
        state.SkipWithError("ising-batch failed");
        return;
    }
    for (auto _ : state) {
        // Each run begins with nothing else waiting to be written: the
        // frames' sync at the end waits for all of the file system.
        state.PauseTiming();
        const bool removed = replacing || RemoveFolder(frames);
        sync();
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("cannot remove the frames of the run before");
            return;
        }
        if (!RunBatchProcess(ISING_BATCH_PATH, arguments, output) || FramesIn(frames) != FramesARun) {
            state.SkipWithError("ising-batch failed or wrote other frames");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * BenchSweeps);
}

void BM_BatchFrameEverySweep(benchmark::State& state)
{
    TimeFrames(state, false);
}
BENCHMARK(BM_BatchFrameEverySweep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchFrameEverySweepReplacing(benchmark::State& state)
{
    TimeFrames(state, true);
}
BENCHMARK(BM_BatchFrameEverySweepReplacing)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    if (BenchFolder().empty()) {
        std::fprintf(stderr, "frame_bench: cannot make a folder in /tmp\n");
        return 1;
    }
    const int status = RunBenchmarksWithRatios(argc, argv,
                                               {{"BM_BatchFrameEverySweep", "BM_BatchBare"},
                                                {"BM_BatchFrameEverySweepReplacing", "BM_BatchBare"}});
    std::printf("goal: a frame every sweep at most %.2f x the bare run\n", GoalRatio);
    RemoveFolder(BenchFolder());
    return status;
}
