// The cluster updates sample the Boltzmann distribution: on a 4 x 4 lattice
// the histograms of energy and magnetisation (and of both together) from long
// seeded runs agree with the exact distribution from enumerating every state
// by a chi-square test, below, at and above Tc; with the bond probability
// of T 2 instead of T, the same test fails.
//
// Successive updates are correlated (at low T a Wolff cluster is nearly the
// whole lattice, so the sign of M alternates), and a chi-square test assumes
// independent samples: the samples are taken a random 3 ... 6 sweeps apart
// (Swendsen-Wang), or a random 3n ... 7n - 1 clusters apart (Wolff, n its
// clusters per sweep from WolffClustersPerSweep over the equilibration;
// as many odd counts as even), the gaps from a generator of the test's own,
// the updates' stream untouched. The thinned series' integrated autocorrelation
// time is checked to be that of independent samples.
//
// Measured at the ends of WolffSweep, which stops on the cluster sizes, the
// same test fails: those end states are biased (ClusterUpdates.h).
//
// The heat-bath sweep (SpinLattice.h) on a 4 x 4 lattice passes the same
// test, in a field too; with the field's sign turned, or the temperature
// doubled, it fails. Its samples are HeatBathSweepsPerUnit times as far
// apart, as single-spin moves decorrelate slowly.
#include "Autocorrelation.h"
#include "ChiSquare.h"
#include "ClusterUpdates.h"
#include "ExactSolution.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "SmallLatticeEnumeration.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int Side = 4;
constexpr int Sites = Side * Side;
constexpr int Levels = Sites + 1;
constexpr int EquilibrationSweeps = 1000;
constexpr int Samples = 100000;
// Sweeps between samples: ShortestGap + (0 ... GapSpan - 1), an even span,
// so that as many gaps are odd as even.
constexpr int ShortestGap = 3;
constexpr int GapSpan = 4;
constexpr double SmallestExpectedCount = 5.0;   // bins expected below it are pooled
constexpr double FailingQ = 1e-4;          // a Q-value below it fails
constexpr double LargestSampleTau = 0.7;   // independent samples: 1/2
constexpr int32_t FirstSeed = 20261;

constexpr int HeatBathSweepsPerUnit = 64;
constexpr int HeatBathSamples = 20000;

enum class Rule {
    Wolff,              // samples a fixed number of clusters apart
    SwendsenWang,
    WolffSizeStopped,   // samples at the ends of WolffSweep
    HeatBath,           // the window's sweep, at the side and field of the case
};

struct Case {
    const char* name;
    Rule rule;
    double temperature;
    double field = 0.0;   // the heat-bath's only
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Whether the update is given the bond probability of temperature T (true)
// or of 2T, 1 - exp(-J / T): a wrong rule.
enum class Bonds { Right, Wrong };

struct Histograms {
    std::vector<long> energy = std::vector<long>(Levels);                 // by b
    std::vector<long> magnetisation = std::vector<long>(Levels);          // by m
    std::vector<long> joint = std::vector<long>(Levels * Levels);         // by b * Levels + m
    std::vector<double> energySeries, magnetisationSeries;
};

// b and m of the 4 x 4 corner, counted here from the spins (the updates'
// own counts are not trusted).
void CountLevels(int& b, int& m)
{
    auto s = [](int i, int j) { return 2 * Lattice[i % Side][j % Side] - 1; };
    int bondSum = 0, magnetisation = 0;
    for (int i = 0; i < Side; ++i)
        for (int j = 0; j < Side; ++j) {
            bondSum += s(i, j) * (s(i + 1, j) + s(i, j + 1));
            magnetisation += s(i, j);
        }
    b = (2 * Sites - bondSum) / 4;
    m = (Sites - magnetisation) / 2;
}

// The lattice as it stands, one sample more.
void AddSample(Histograms& h)
{
    int b = 0, m = 0;
    CountLevels(b, m);
    ++h.energy[b];
    ++h.magnetisation[m];
    ++h.joint[b * Levels + m];
    h.energySeries.push_back(b);
    h.magnetisationSeries.push_back(m);
}

// The heat-bath's samples; with Bonds::Wrong the field's sign turned (or,
// at zero field, the temperature doubled).
Histograms SampleHeatBath(const Case& c, Bonds bonds, int32_t seed)
{
    ResetSimulationState();
    SetLatticeSide(Side);
    const bool wrong = bonds == Bonds::Wrong;
    SetTemperature(wrong && c.field == 0.0 ? 2.0 * c.temperature : c.temperature);
    SetField(wrong ? -c.field : c.field);
    SeedRandomTable(seed);
    RandomCounter = 0;
    BuildNeighbourTables();
    FillStartConfiguration();
    BuildAcceptTable();
    for (int n = 0; n < EquilibrationSweeps; ++n)
        Sweep();
    const int64_t shortest = ShortestGap * HeatBathSweepsPerUnit, span = GapSpan * HeatBathSweepsPerUnit;
    std::minstd_rand gaps(static_cast<std::minstd_rand::result_type>(seed));
    Histograms h;
    for (int n = 0; n < HeatBathSamples; ++n) {
        const int64_t gap = shortest + static_cast<int64_t>(gaps() % span);
        for (int64_t g = 0; g < gap; ++g)
            Sweep();
        AddSample(h);
    }
    ResetSimulationState();
    return h;
}

Histograms Sample(const Case& c, Bonds bonds, int32_t seed)
{
    if (c.rule == Rule::HeatBath)
        return SampleHeatBath(c, bonds, seed);
    ResetSimulationState();
    SeedRandomTable(seed);
    RandomCounter = 0;
    FillStartConfiguration();
    const int64_t threshold = ClusterBondThreshold(bonds == Bonds::Right ? c.temperature : 2.0 * c.temperature);
    ClusterCounts equilibration;
    for (int n = 0; n < EquilibrationSweeps; ++n) {
        const ClusterCounts counts = c.rule == Rule::SwendsenWang ? SwendsenWangSweep(Side, threshold)
                                                                  : WolffSweep(Side, threshold);
        equilibration.clusters += counts.clusters;
        equilibration.flippedSpins += counts.flippedSpins;
    }
    // Swendsen-Wang and size-stopped Wolff: sweeps between samples; Wolff:
    // clusters.
    const int64_t unit = c.rule == Rule::Wolff ? WolffClustersPerSweep(Side, equilibration) : 1;
    const int64_t shortest = ShortestGap * unit, span = GapSpan * unit;
    std::minstd_rand gaps(static_cast<std::minstd_rand::result_type>(seed));
    Histograms h;
    h.energySeries.reserve(Samples);
    h.magnetisationSeries.reserve(Samples);
    for (int n = 0; n < Samples; ++n) {
        const int64_t gap = shortest + static_cast<int64_t>(gaps() % span);
        if (c.rule == Rule::Wolff)
            WolffClusters(Side, threshold, gap);
        for (int64_t g = 0; g < gap && c.rule != Rule::Wolff; ++g) {
            if (c.rule == Rule::SwendsenWang)
                SwendsenWangSweep(Side, threshold);
            else
                WolffSweep(Side, threshold);
        }
        AddSample(h);
    }
    ResetSimulationState();
    return h;
}

struct Fit {
    double chiSquare = 0.0;
    int degrees = 0;
    double q = 0.0;
    long impossible = 0;   // samples in bins of probability 0
};

// Pearson's chi-square of observed counts against n p; bins expected below
// SmallestExpectedCount are pooled into one (itself joined to the smallest
// other bin if still below it).
Fit Compare(const std::vector<long>& observed, const std::vector<double>& probability)
{
    long samples = 0;
    for (const long count : observed)
        samples += count;
    std::vector<double> expected, counted;
    double pooledExpected = 0.0, pooledCount = 0.0;
    Fit fit;
    for (size_t k = 0; k < observed.size(); ++k) {
        const double e = samples * probability[k];
        if (probability[k] <= 0.0) {
            fit.impossible += observed[k];
        } else if (e < SmallestExpectedCount) {
            pooledExpected += e;
            pooledCount += observed[k];
        } else {
            expected.push_back(e);
            counted.push_back(observed[k]);
        }
    }
    if (pooledExpected > 0.0) {
        if (pooledExpected < SmallestExpectedCount && !expected.empty()) {
            size_t smallest = 0;
            for (size_t k = 1; k < expected.size(); ++k)
                if (expected[k] < expected[smallest])
                    smallest = k;
            expected[smallest] += pooledExpected;
            counted[smallest] += pooledCount;
        } else {
            expected.push_back(pooledExpected);
            counted.push_back(pooledCount);
        }
    }
    for (size_t k = 0; k < expected.size(); ++k)
        fit.chiSquare += (counted[k] - expected[k]) * (counted[k] - expected[k]) / expected[k];
    fit.degrees = static_cast<int>(expected.size()) - 1;
    fit.q = fit.degrees >= 1 ? ChiSquareQ(fit.chiSquare, fit.degrees) : 1.0;
    return fit;
}

struct Fits {
    Fit energy, magnetisation, joint;
};

Fits CompareWithExact(const Case& c, const Histograms& h, const char* label)
{
    const SmallLatticeDistribution exact =
        BoltzmannDistribution(CountSmallLatticeStates(Side), c.temperature, c.field);
    const LevelList energy = BondLevelDistribution(exact), magnetisation = MagnetisationLevelDistribution(exact);
    std::vector<double> joint(Levels * Levels);
    for (int b = 0; b < Levels; ++b)
        for (int m = 0; m < Levels; ++m)
            joint[b * Levels + m] = exact.probability[b][m];
    Fits fits;
    fits.energy = Compare(h.energy, std::vector<double>(energy.begin(), energy.begin() + Levels));
    fits.magnetisation =
        Compare(h.magnetisation, std::vector<double>(magnetisation.begin(), magnetisation.begin() + Levels));
    fits.joint = Compare(h.joint, joint);
    std::printf("%s, %s bonds: energy chi2 %.1f / %d, Q = %.3g; magnetisation chi2 %.1f / %d, Q = %.3g; "
                "both chi2 %.1f / %d, Q = %.3g\n",
                c.name, label, fits.energy.chiSquare, fits.energy.degrees, fits.energy.q,
                fits.magnetisation.chiSquare, fits.magnetisation.degrees, fits.magnetisation.q,
                fits.joint.chiSquare, fits.joint.degrees, fits.joint.q);
    return fits;
}

class ClusterDistributionTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

TEST_P(ClusterDistributionTest, HistogramsMatchTheExactDistribution)
{
    const Case& c = GetParam();
    const Histograms h = Sample(c, Bonds::Right, FirstSeed);
    const Fits fits = CompareWithExact(c, h, "right");
    for (const auto& [name, fit] : {std::pair{"energy", fits.energy}, std::pair{"magnetisation", fits.magnetisation},
                                    std::pair{"energy and magnetisation", fits.joint}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fit.impossible, 0);
        EXPECT_GE(fit.degrees, 3);   // enough bins for the test to mean something
        EXPECT_GT(fit.q, FailingQ);
    }
    const SeriesEstimate energyTau = EstimateSeries(h.energySeries);
    const SeriesEstimate magnetisationTau = EstimateSeries(h.magnetisationSeries);
    std::printf("%s: tau of the samples: energy %.3f, magnetisation %.3f\n", c.name, energyTau.tau,
                magnetisationTau.tau);
    EXPECT_LT(energyTau.tau, LargestSampleTau);
    EXPECT_LT(magnetisationTau.tau, LargestSampleTau);
}

// The bond probability of 2T: the energy histogram is that of a hotter
// lattice, which the same test must see.
TEST_P(ClusterDistributionTest, WrongBondProbabilityFailsTheSameTest)
{
    const Case& c = GetParam();
    const Histograms h = Sample(c, Bonds::Wrong, FirstSeed);
    const Fits fits = CompareWithExact(c, h, "wrong");
    // A field turned round leaves the bonds' histogram as it was, not the
    // magnetisation's.
    EXPECT_LT(c.field != 0.0 ? fits.magnetisation.q : fits.energy.q, FailingQ);
    EXPECT_LT(fits.joint.q, FailingQ);
}

// Size-stopped sweeps at Tc, 2 or 3 clusters each on 4 x 4: the bias their
// ends carry is far beyond the statistics of the run.
TEST_F(ClusterDistributionTest, EndsOfSizeStoppedWolffSweepsFailTheSameTest)
{
    const Case c = {"WolffSizeStopped_Tc", Rule::WolffSizeStopped, CriticalTemperature};
    const Histograms h = Sample(c, Bonds::Right, FirstSeed);
    const Fits fits = CompareWithExact(c, h, "right");
    EXPECT_LT(fits.energy.q, FailingQ);
    EXPECT_LT(fits.joint.q, FailingQ);
}

const Case Cases[] = {
    {"Wolff_T1_5", Rule::Wolff, 1.5},
    {"Wolff_Tc", Rule::Wolff, CriticalTemperature},
    {"Wolff_T3_5", Rule::Wolff, 3.5},
    {"SwendsenWang_T1_5", Rule::SwendsenWang, 1.5},
    {"SwendsenWang_Tc", Rule::SwendsenWang, CriticalTemperature},
    {"SwendsenWang_T3_5", Rule::SwendsenWang, 3.5},
    {"HeatBath_T2_6", Rule::HeatBath, 2.6},
    {"HeatBath_Tc", Rule::HeatBath, CriticalTemperature},
    {"HeatBath_T3_5", Rule::HeatBath, 3.5},
    {"HeatBath_T2_Field0_4", Rule::HeatBath, 2.0, 0.4},
};
INSTANTIATE_TEST_SUITE_P(Updates, ClusterDistributionTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });
}  // namespace
