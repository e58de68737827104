// The analysis of one long Start: AnalyseChain of 500000 sweeps whose
// series have autocorrelation times in the thousands, with the
// autocovariances by fast Fourier transform (as the program runs) against
// every lag summed directly, in one run; and one such series alone.
//
//   taskset -c 2 build/bench/analysis_bench
//
// The direct analysis takes tens of seconds, so each side runs once unless
// --benchmark_repetitions asks for more.
#include "BenchRatios.h"

#include "Autocorrelation.h"
#include "RunSummary.h"
#include "SeriesGenerators.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr size_t BenchSweeps = 500000;
constexpr int BenchSites = 250 * 250;
constexpr double BenchTemperature = 2.3;
constexpr double SlowRho = 0.99985;   // the magnetisation's mode: tau = 6666
constexpr double FastRho = 0.9995;    // the energy's own: tau = 1999.5
constexpr uint64_t BenchSeed = 11;

// An AR(1) series scaled to unit variance.
std::vector<double> UnitAutoRegressive(double rho, uint64_t seed)
{
    std::vector<double> x = AutoRegressive(BenchSweeps, rho, seed);
    const double scale = std::sqrt(1.0 - rho * rho);
    for (double& v : x)
        v *= scale;
    return x;
}

// |m| from the slow mode alone, the energy and the acceptance from their own
// mode with some of the slow one in them, as in a run near Tc.
const ChainSeries& BenchChain()
{
    static const ChainSeries chain = [] {
        const std::vector<double> slow = UnitAutoRegressive(SlowRho, BenchSeed);
        const std::vector<double> fast = UnitAutoRegressive(FastRho, BenchSeed + 1);
        const std::vector<double> noise = IndependentNormal(BenchSweeps, 0.0, 1.0, BenchSeed + 2);
        ChainSeries c;
        for (size_t i = 0; i < BenchSweeps; ++i) {
            const double energy = -1.35 + 0.004 * (0.8 * fast[i] + 0.6 * slow[i]);
            const double accepted = std::round(BenchSites * (0.15 + 0.002 * fast[i] + 0.0005 * noise[i]));
            c.Add(energy, 0.4 + 0.05 * slow[i], accepted);
        }
        return c;
    }();
    return chain;
}

void TimeAnalyseChain(benchmark::State& state, LagSums lagSums)
{
    const ChainSeries& chain = BenchChain();
    for (auto _ : state) {
        const ChainResult result = AnalyseChain(chain, BenchTemperature, BenchSites, lagSums);
        benchmark::DoNotOptimize(result.observables[0].tau);
    }
    state.SetItemsProcessed(state.iterations() * BenchSweeps);   // sweeps
}

void BM_AnalyseChainDirect(benchmark::State& state)
{
    TimeAnalyseChain(state, LagSums::Direct);
}
BENCHMARK(BM_AnalyseChainDirect)->Unit(benchmark::kSecond);

void BM_AnalyseChain(benchmark::State& state)
{
    TimeAnalyseChain(state, LagSums::Transform);
}
BENCHMARK(BM_AnalyseChain)->Unit(benchmark::kSecond);

void TimeEstimateSeries(benchmark::State& state, LagSums lagSums)
{
    const std::vector<double>& absM = BenchChain().magnetisation;
    for (auto _ : state) {
        const SeriesEstimate estimate = EstimateSeries(absM, lagSums);
        benchmark::DoNotOptimize(estimate.tau);
    }
    state.SetItemsProcessed(state.iterations() * BenchSweeps);
}

void BM_EstimateSeriesDirect(benchmark::State& state)
{
    TimeEstimateSeries(state, LagSums::Direct);
}
BENCHMARK(BM_EstimateSeriesDirect)->Unit(benchmark::kMillisecond);

void BM_EstimateSeries(benchmark::State& state)
{
    TimeEstimateSeries(state, LagSums::Transform);
}
BENCHMARK(BM_EstimateSeries)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, {{"BM_AnalyseChainDirect", "BM_AnalyseChain"}, {"BM_EstimateSeriesDirect", "BM_EstimateSeries"}});
}
