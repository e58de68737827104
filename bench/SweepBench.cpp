// The simulation's hot paths, and the production sweep against the plain
// reference transcription and against the kernels as they were for the
// window's side alone, from the same state, in one run; then the cost of an
// attempt at sides from 16 to 1024 against its cost at 250.
//
//   build/bench/sweep_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BenchRatios.h"
#include "FixedSideKernels.h"

#include "RandomStream.h"
#include "ReferenceModel.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// The sides timed against the window's.
constexpr int TimedSides[] = {16, 32, 64, 100, 128, 250, 256, 512, 1000, 1024};
constexpr int CheckedSweeps = 3;   // sweeps compared before a fixed-side kernel is timed

// The state of the first Start after launch at that side, ready to sweep.
void PrepareFirstStart(int side = DefaultLatticeSide)
{
    ResetSimulationState();
    SetLatticeSide(side);
    SeedRandomTable(RunSeed);
    BuildNeighbourTables();
    FillStartConfiguration();
    BuildAcceptTable();
}

void BM_ReferenceSweep(benchmark::State& state)
{
    ResetSimulationState();
    auto model = std::make_unique<ReferenceModel>();
    model->Seed(RunSeed);
    model->FillStart();
    model->BuildAccept();
    for (auto _ : state)
        model->Sweep();
    benchmark::DoNotOptimize(model->lattice[0][0]);
    state.SetItemsProcessed(state.iterations() * DefaultSiteCount);
}
BENCHMARK(BM_ReferenceSweep)->Unit(benchmark::kMillisecond);

// Sweeps from the first Start's state with the given kernel.
void TimeSweeps(benchmark::State& state, SweepKernel kernel, int side)
{
    PrepareFirstStart(side);
    if (!UseSweepKernel(kernel)) {
        state.SkipWithError("this processor lacks the kernel");
        ResetSimulationState();
        return;
    }
    for (auto _ : state)
        Sweep();
    benchmark::DoNotOptimize(Lattice[0][0]);
    state.SetItemsProcessed(state.iterations() * side * side);
    ResetSimulationState();
}

// As the program runs it: the best kernel for this processor.
void BM_Sweep(benchmark::State& state)
{
    TimeSweeps(state, BestSweepKernel(), DefaultLatticeSide);
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond);

// The plain C++ stages, which processors without AVX2 and BMI2 run.
void BM_SweepPortable(benchmark::State& state)
{
    TimeSweeps(state, SweepKernel::Portable, DefaultLatticeSide);
}
BENCHMARK(BM_SweepPortable)->Unit(benchmark::kMillisecond);

// The lattice, stream and flip count after a few sweeps with a fixed-side
// kernel (or, avx2 aside, with the program's own), from the first Start.
struct SweptState {
    std::vector<Spin> lattice;
    std::vector<int32_t> table;
    uint32_t counter;
    uint64_t accepted;
    bool operator==(const SweptState& o) const
    {
        return lattice == o.lattice && table == o.table && counter == o.counter && accepted == o.accepted;
    }
};
SweptState SweepFromFirstStart(bool fixedSide, bool avx2)
{
    PrepareFirstStart();
    UseSweepKernel(avx2 ? SweepKernel::Avx2 : SweepKernel::Portable);
    for (int n = 0; n < CheckedSweeps; ++n) {
        if (fixedSide)
            FixedSideSweep(avx2);
        else
            Sweep();
    }
    SweptState swept{{}, std::vector<int32_t>(RandomTable, RandomTable + RandomTableSize), RandomCounter,
                     AcceptedFlipCount};
    for (int i = 0; i < DefaultLatticeSide; ++i)
        swept.lattice.insert(swept.lattice.end(), Lattice[i], Lattice[i] + DefaultLatticeSide);
    return swept;
}

// The yardstick, once it has been seen to give the program's bits.
void TimeFixedSideSweeps(benchmark::State& state, bool avx2)
{
    if (avx2 && BestSweepKernel() != SweepKernel::Avx2) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    if (!(SweepFromFirstStart(true, avx2) == SweepFromFirstStart(false, avx2))) {
        state.SkipWithError("the fixed-side kernel and the program's differ");
        ResetSimulationState();
        return;
    }
    PrepareFirstStart();
    for (auto _ : state)
        FixedSideSweep(avx2);
    benchmark::DoNotOptimize(Lattice[0][0]);
    state.SetItemsProcessed(state.iterations() * FixedAttempts);
    ResetSimulationState();
}

void BM_FixedSideSweepAvx2(benchmark::State& state)
{
    TimeFixedSideSweeps(state, true);
}
BENCHMARK(BM_FixedSideSweepAvx2)->Unit(benchmark::kMillisecond);

void BM_FixedSideSweepPortable(benchmark::State& state)
{
    TimeFixedSideSweeps(state, false);
}
BENCHMARK(BM_FixedSideSweepPortable)->Unit(benchmark::kMillisecond);

void BM_NextRandom(benchmark::State& state)
{
    ResetSimulationState();
    SeedRandomTable(RunSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(NextRandom());
    state.SetItemsProcessed(state.iterations());
    ResetSimulationState();
}
BENCHMARK(BM_NextRandom);

void BM_NextRandomBlock(benchmark::State& state)
{
    ResetSimulationState();
    SeedRandomTable(RunSeed);
    static int32_t draws[6144];
    for (auto _ : state) {
        NextRandomBlock(draws, 6144);
        benchmark::DoNotOptimize(draws[0]);
    }
    state.SetItemsProcessed(state.iterations() * 6144);
    ResetSimulationState();
}
BENCHMARK(BM_NextRandomBlock);

void BM_StartConfiguration(benchmark::State& state)
{
    ResetSimulationState();
    SeedRandomTable(RunSeed);
    BuildNeighbourTables();
    for (auto _ : state)
        FillStartConfiguration();
    state.SetItemsProcessed(state.iterations() * DefaultSiteCount);
    ResetSimulationState();
}
BENCHMARK(BM_StartConfiguration)->Unit(benchmark::kMicrosecond);

// A whole pass through run control: pump, stop test, sweep. The pump drives
// the benchmark's loop and ends the run with the Exit flag.
benchmark::State* PassState;
void BenchmarkPump()
{
    if (!PassState->KeepRunning())
        StopRequested = 1;
}

void BM_RunControlPass(benchmark::State& state)
{
    ResetSimulationState();
    PassState = &state;
    SetWindowOperations({BenchmarkPump, nullptr, nullptr});
    StartSimulation();
    state.SetItemsProcessed(state.iterations() * DefaultSiteCount);
    ResetSimulationState();
}
BENCHMARK(BM_RunControlPass)->Unit(benchmark::kMillisecond);

std::string SideName(const char* kernel, int side)
{
    return std::string("BM_Sweep") + kernel + "Side" + std::to_string(side);
}

// Sweeps at each timed side with each kernel, named by both (for the ratios).
void RegisterSides()
{
    const struct { const char* name; SweepKernel kernel; } kernels[] = {
        {"Best", BestSweepKernel()}, {"Portable", SweepKernel::Portable}};
    for (const auto& k : kernels)
        for (const int side : TimedSides)
            benchmark::RegisterBenchmark(SideName(k.name, side).c_str(),
                                         [kernel = k.kernel, side](benchmark::State& state) {
                                             TimeSweeps(state, kernel, side);
                                         })
                ->Unit(benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv)
{
    RegisterSides();
    std::vector<std::pair<std::string, std::string>> ratios = {
        {"BM_ReferenceSweep", "BM_Sweep"},
        {"BM_ReferenceSweep", "BM_SweepPortable"},
        {"BM_FixedSideSweepAvx2", "BM_Sweep"},
        {"BM_FixedSideSweepPortable", "BM_SweepPortable"},
    };
    for (const char* kernel : {"Best", "Portable"})
        for (const int side : TimedSides)
            if (side != DefaultLatticeSide)
                ratios.emplace_back(SideName(kernel, side), SideName(kernel, DefaultLatticeSide));
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios));
}
