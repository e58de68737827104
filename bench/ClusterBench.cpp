// The cluster updates at Tc: time per sweep of Wolff (size-stopped sweeps,
// and the same work as a fixed count of clusters) and of Swendsen-Wang on
// 64 x 64, 128 x 128 and 250 x 250, beside the heat-bath sweep of the
// program's 250 x 250 lattice; items are sites (side^2 per sweep).
//
//   build/bench/cluster_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BenchRatios.h"

#include "ClusterUpdates.h"
#include "ExactSolution.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int EquilibrationSweeps = 200;   // Swendsen-Wang sweeps from the hot start: clusters of Tc
constexpr int Sides[] = {64, 128, 250};

enum class Update { WolffSweeps, WolffClusterCount, SwendsenWang };

// A hot start brought to Tc on the side x side corner.
void PrepareAtTc(int side)
{
    ResetSimulationState();
    SeedRandomTable(RunSeed);
    BuildNeighbourTables();
    FillStartConfiguration();
    SetTemperature(CriticalTemperature);
    BuildAcceptTable();
    const int64_t threshold = ClusterBondThreshold(CriticalTemperature);
    for (int n = 0; n < EquilibrationSweeps; ++n)
        SwendsenWangSweep(side, threshold);
}

void TimeClusterSweeps(benchmark::State& state, Update update, int side)
{
    PrepareAtTc(side);
    const int64_t threshold = ClusterBondThreshold(CriticalTemperature);
    // The fixed count: as many clusters as flip side^2 spins on average.
    ClusterCounts calibration;
    for (int n = 0; n < EquilibrationSweeps; ++n) {
        const ClusterCounts counts = WolffSweep(side, threshold);
        calibration.clusters += counts.clusters;
        calibration.flippedSpins += counts.flippedSpins;
    }
    const int64_t perSweep = WolffClustersPerSweep(side, calibration);
    ClusterCounts total;
    for (auto _ : state) {
        ClusterCounts counts;
        if (update == Update::WolffSweeps)
            counts = WolffSweep(side, threshold);
        else if (update == Update::WolffClusterCount)
            counts = WolffClusters(side, threshold, perSweep);
        else
            counts = SwendsenWangSweep(side, threshold);
        total.clusters += counts.clusters;
        total.flippedSpins += counts.flippedSpins;
    }
    benchmark::DoNotOptimize(Lattice[0][0]);
    const double sweeps = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
    state.counters["clusters"] = static_cast<double>(total.clusters) / sweeps;
    state.counters["flipped"] = static_cast<double>(total.flippedSpins) / (sweeps * side * side);
    ResetSimulationState();
}

// The program's heat-bath sweep of its 250 x 250 lattice at Tc.
void TimeHeatBathSweeps(benchmark::State& state)
{
    PrepareAtTc(DefaultLatticeSide);
    for (auto _ : state)
        Sweep();
    benchmark::DoNotOptimize(Lattice[0][0]);
    state.SetItemsProcessed(state.iterations() * int64_t{DefaultSiteCount});
    ResetSimulationState();
}

std::string Name(const char* update, int side)
{
    return std::string("BM_") + update + "_L" + std::to_string(side);
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> ratios;
    for (const int side : Sides) {
        benchmark::RegisterBenchmark(Name("WolffSweep", side).c_str(), TimeClusterSweeps, Update::WolffSweeps, side)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(Name("WolffClusterCount", side).c_str(), TimeClusterSweeps,
                                     Update::WolffClusterCount, side)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(Name("SwendsenWangSweep", side).c_str(), TimeClusterSweeps,
                                     Update::SwendsenWang, side)
            ->Unit(benchmark::kMicrosecond);
        ratios.push_back({Name("SwendsenWangSweep", side), Name("WolffSweep", side)});
    }
    benchmark::RegisterBenchmark("BM_HeatBathSweep_L250", TimeHeatBathSweeps)->Unit(benchmark::kMicrosecond);
    ratios.push_back({Name("SwendsenWangSweep", DefaultLatticeSide), "BM_HeatBathSweep_L250"});
    ratios.push_back({Name("WolffSweep", DefaultLatticeSide), "BM_HeatBathSweep_L250"});
    return RunBenchmarksWithRatios(argc, argv, ratios);
}
