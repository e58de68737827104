// The simulation's hot paths, and the production sweep against the plain
// reference transcription from the same state, in one run.
//
//   build/bench/sweep_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BenchRatios.h"

#include "RandomStream.h"
#include "ReferenceModel.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

#include <memory>

namespace {
// The state of the first Start after launch, ready to sweep.
void PrepareFirstStart()
{
    ResetSimulationState();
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
void TimeSweeps(benchmark::State& state, SweepKernel kernel)
{
    PrepareFirstStart();
    UseSweepKernel(kernel);
    for (auto _ : state)
        Sweep();
    benchmark::DoNotOptimize(Lattice[0][0]);
    state.SetItemsProcessed(state.iterations() * DefaultSiteCount);
    ResetSimulationState();
}

// As the program runs it: the best kernel for this processor.
void BM_Sweep(benchmark::State& state)
{
    TimeSweeps(state, BestSweepKernel());
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond);

// The plain C++ stages, which processors without AVX2 and BMI2 run.
void BM_SweepPortable(benchmark::State& state)
{
    TimeSweeps(state, SweepKernel::Portable);
}
BENCHMARK(BM_SweepPortable)->Unit(benchmark::kMillisecond);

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
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, {{"BM_ReferenceSweep", "BM_Sweep"}, {"BM_ReferenceSweep", "BM_SweepPortable"}});
}
