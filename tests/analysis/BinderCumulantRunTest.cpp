// The Binder cumulant of long Swendsen-Wang runs of a 4 x 4 lattice, made
// by the program's own cluster sweeps and analysed as a summary analyses
// its Starts, against the exact U of the lattice from every one of its
// states (SmallLatticeEnumeration.h): below, at and above Tc.
#include "ClusterUpdates.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "RunSummary.h"
#include "SmallLatticeEnumeration.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr int Side = 4;
constexpr int Sites = Side * Side;
constexpr int Starts = 4;
constexpr int EquilibrationSweeps = 1000;
constexpr int MeasuredSweeps = 50000;
constexpr double AgreeWithinErrors = 4.0;
constexpr int32_t FirstSeed = 7411;

// U = 1 - <m^4> / (3 <m^2>^2) of the exact distribution.
double ExactBinderCumulant(double temperature)
{
    const SmallLatticeDistribution exact = BoltzmannDistribution(CountSmallLatticeStates(Side), temperature, 0.0);
    const LevelList p = MagnetisationLevelDistribution(exact);
    double m2 = 0.0, m4 = 0.0;
    for (int m = 0; m <= Sites; ++m) {
        const double x = static_cast<double>(MagnetisationOfLevel(Sites, m)) / Sites;
        m2 += p[m] * x * x;
        m4 += p[m] * x * x * x * x;
    }
    return 1.0 - m4 / (3.0 * m2 * m2);
}

// Energy and magnetisation per spin of the 4 x 4 corner, from its spins.
void Measure(double& energy, double& magnetisation)
{
    auto s = [](int i, int j) { return 2 * Lattice[i % Side][j % Side] - 1; };
    int bonds = 0, sum = 0;
    for (int i = 0; i < Side; ++i)
        for (int j = 0; j < Side; ++j) {
            bonds += s(i, j) * (s(i + 1, j) + s(i, j + 1));
            sum += s(i, j);
        }
    energy = -static_cast<double>(bonds) / Sites;
    magnetisation = static_cast<double>(sum) / Sites;
}

ChainSeries RunStart(double temperature, int32_t seed)
{
    ResetSimulationState();
    SeedRandomTable(seed);
    RandomCounter = 0;
    FillStartConfiguration();
    const int64_t threshold = ClusterBondThreshold(temperature);
    for (int n = 0; n < EquilibrationSweeps; ++n)
        SwendsenWangSweep(Side, threshold);
    ChainSeries series;
    for (int n = 0; n < MeasuredSweeps; ++n) {
        const ClusterCounts counts = SwendsenWangSweep(Side, threshold);
        double e = 0.0, m = 0.0;
        Measure(e, m);
        series.Add(e, m, static_cast<double>(counts.flippedSpins));
    }
    ResetSimulationState();
    return series;
}

TEST(BinderCumulantRunTest, SmallLatticeRunsAgreeWithTheExactCumulant)
{
    const double temperatures[] = {1.8, 2.269185314, 3.0};
    int32_t seed = FirstSeed;
    for (const double t : temperatures) {
        SCOPED_TRACE("T = " + std::to_string(t));
        std::vector<ChainSeries> starts;
        for (int k = 0; k < Starts; ++k)
            starts.push_back(RunStart(t, seed++));
        const ModelPoint point{Side, t, 0.0, UpdateRule::SwendsenWang};
        const std::vector<SummaryRow> rows = SummariseRun(starts, point);
        const SummaryRow& u = rows.back();
        ASSERT_EQ(u.observable, SummaryObservable::BinderCumulant);
        const double exact = ExactBinderCumulant(t);
        EXPECT_NEAR(u.estimate.mean, exact, AgreeWithinErrors * u.estimate.error);
        EXPECT_GT(u.estimate.error, 0.0);
        EXPECT_LT(u.estimate.error, 0.01);
        EXPECT_EQ(u.note, SummaryNote::None);
        std::printf("T = %.6f: U = %.5f +- %.5f (tau %.2f), exact %.5f\n", t, u.estimate.mean, u.estimate.error,
                    u.estimate.tau, exact);
    }
}
}  // namespace
