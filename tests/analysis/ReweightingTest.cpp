// Reweighting of one series to nearby temperatures: a normal energy, whose
// reweighted distribution is known in closed form; the exact 4 x 4 lattice,
// sampled at one T and reweighted to others; T itself, where it is the
// plain analysis; and the errors, which over repetitions are the spread.
#include "Reweighting.h"
#include "RunSummary.h"
#include "SeriesGenerators.h"
#include "SmallLatticeSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
constexpr double AgreeWithinErrors = 4.0;

struct Quantities {
    const char* name;
    ReweightedValue ReweightedPoint::*value;
    double SmallLatticeExact::*exact;
};
const Quantities Each[] = {
    {"energy", &ReweightedPoint::energy, &SmallLatticeExact::energy},
    {"specific heat", &ReweightedPoint::specificHeat, &SmallLatticeExact::specificHeat},
    {"|m|", &ReweightedPoint::absMagnetisation, &SmallLatticeExact::absMagnetisation},
    {"susceptibility", &ReweightedPoint::susceptibility, &SmallLatticeExact::susceptibility},
    {"binder cumulant", &ReweightedPoint::binderCumulant, &SmallLatticeExact::binderCumulant},
};

// E = N e normal with variance s^2 at T: reweighted to T' it stays normal,
// its mean moved by -(1/T' - 1/T) s^2 and its variance the same, and the
// effective share of the samples is exp(-(1/T' - 1/T)^2 s^2). m is drawn
// apart from e and keeps its distribution.
TEST(ReweightingTest, NormalEnergyMovesAsItsClosedFormSays)
{
    constexpr int sites = 100;
    constexpr size_t n = 200000;
    constexpr double t = 2.5, eMean = -1.2, eSigma = 0.05;
    const std::vector<double> e = IndependentNormal(n, eMean, eSigma, 11);
    const std::vector<double> m = IndependentNormal(n, 0.3, 0.05, 12);
    const double variance = sites * sites * eSigma * eSigma;   // of E
    struct Case {
        double to;
        bool far;
    };
    const Case cases[] = {{2.5, false}, {2.4, false}, {2.6, false}, {1.8, false}, {1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("T' = " + std::to_string(c.to));
        const ReweightedPoint p = Reweight(e, m, sites, t, c.to, 40);
        const double dBeta = 1.0 / c.to - 1.0 / t;
        const double share = std::exp(-dBeta * dBeta * variance);
        EXPECT_EQ(p.far, c.far);
        EXPECT_NEAR(p.effectiveSamples / n, share, 0.1 * share + 0.002);
        if (c.far)
            continue;
        EXPECT_NEAR(p.energy.value, eMean - dBeta * variance / sites, AgreeWithinErrors * p.energy.error);
        EXPECT_NEAR(p.specificHeat.value, variance / sites / (c.to * c.to), AgreeWithinErrors * p.specificHeat.error);
        EXPECT_NEAR(p.absMagnetisation.value, 0.3, AgreeWithinErrors * p.absMagnetisation.error);
        EXPECT_NEAR(p.susceptibility.value, sites * 0.05 * 0.05 / c.to, AgreeWithinErrors * p.susceptibility.error);
        // The mean's error grows as the effective samples fall.
        EXPECT_NEAR(p.energy.error, eSigma / std::sqrt(p.effectiveSamples), 0.25 * p.energy.error);
    }
    // The moved mean is many errors from the unmoved one: the test can fail.
    const ReweightedPoint moved = Reweight(e, m, sites, t, 2.4, 40);
    EXPECT_GT(std::fabs(moved.energy.value - eMean), 10.0 * moved.energy.error);
}

// At T itself every weight is 1: the means are the series' plain means,
// the fluctuations the summary's within a small part of their errors, and
// every sample counts.
TEST(ReweightingTest, AtItsOwnTemperatureItIsThePlainAnalysis)
{
    constexpr int side = 10;
    constexpr size_t n = 64000;   // a whole number of blocks
    constexpr double t = 2.4;
    std::vector<double> e = AutoRegressive(n, 0.7, 3), m = IndependentNormal(n, 0.0, 0.2, 4);
    for (double& x : e)
        x = -1.3 + 0.02 * x;
    ChainSeries chain;
    double eMean = 0.0, absMean = 0.0;
    for (size_t i = 0; i < n; ++i) {
        chain.Add(e[i], m[i], 1.0);
        eMean += e[i] / n;
        absMean += std::fabs(m[i]) / n;
    }
    const ModelPoint point{side, t, 0.0, UpdateRule::Wolff};
    const std::vector<SummaryRow> rows = SummariseRun({chain}, point);
    auto row = [&rows](SummaryObservable o) {
        for (const SummaryRow& r : rows)
            if (r.observable == o)
                return r.estimate;
        ADD_FAILURE() << SummaryObservableName(o) << " has no row";
        return ObservableEstimate{};
    };
    const ReweightedPoint p = Reweight(e, m, side * side, t, t, 32);
    EXPECT_EQ(p.effectiveSamples, static_cast<double>(n));
    EXPECT_FALSE(p.far);
    EXPECT_NEAR(p.energy.value, eMean, 1e-13);
    EXPECT_NEAR(p.absMagnetisation.value, absMean, 1e-13);
    const ObservableEstimate heat = row(SummaryObservable::SpecificHeat);
    const ObservableEstimate chi = row(SummaryObservable::Susceptibility);
    const ObservableEstimate u = row(SummaryObservable::BinderCumulant);
    EXPECT_NEAR(p.specificHeat.value, heat.mean, 0.1 * heat.error);
    EXPECT_NEAR(p.susceptibility.value, chi.mean, 0.1 * chi.error);
    EXPECT_NEAR(p.binderCumulant.value, u.mean, 0.1 * u.error);
    // Blocks of 2000 against tau = 2.8: the errors are the summary's.
    EXPECT_NEAR(p.energy.error, row(SummaryObservable::Energy).error, 0.3 * p.energy.error);
    EXPECT_NEAR(p.specificHeat.error, heat.error, 0.3 * p.specificHeat.error);
    EXPECT_NEAR(p.binderCumulant.error, u.error, 0.3 * p.binderCumulant.error);
}

// 4 x 4 states drawn from the exact distribution at T = 2.3, reweighted to
// temperatures around it: every quantity agrees with the exact value there
// within its errors. Far above, the effective samples are too few: the
// high energies that matter there are rarely sampled at 2.3 (far below, the
// ground states, sampled often on so small a lattice, are enough).
TEST(ReweightingTest, ExactSmallLatticeSamplesReweightToTheExactValues)
{
    const SmallLatticeStates states = CountSmallLatticeStates(4);
    constexpr double t = 2.3;
    const SmallLatticeSample s = SampleSmallLattice(BoltzmannDistribution(states, t, 0.0), 200000, 77);
    const std::vector<ReweightedPoint> points = ReweightRange(s.energy, s.magnetisation, 16, t, 2.0, 2.6, 0.1, 40);
    ASSERT_EQ(points.size(), 7u);
    for (const ReweightedPoint& p : points) {
        const SmallLatticeExact exact = SmallLatticeExactValues(BoltzmannDistribution(states, p.temperature, 0.0));
        EXPECT_FALSE(p.far) << p.temperature;
        for (const Quantities& q : Each) {
            SCOPED_TRACE(std::string(q.name) + " at T' = " + std::to_string(p.temperature));
            EXPECT_NEAR((p.*q.value).value, exact.*q.exact, AgreeWithinErrors * (p.*q.value).error);
            EXPECT_GT((p.*q.value).error, 0.0);
        }
    }
    EXPECT_NEAR(points.front().temperature, 2.0, 1e-12);
    EXPECT_NEAR(points.back().temperature, 2.6, 1e-12);
    EXPECT_FALSE(Reweight(s.energy, s.magnetisation, 16, t, 0.8, 40).far);
    EXPECT_TRUE(Reweight(s.energy, s.magnetisation, 16, t, 10.0, 40).far);
}

// 200 repetitions of 20000 exact samples at T = 2.4, each reweighted to
// 2.2: the root mean square of (estimate - exact) / error is near 1 for
// every quantity (0.8 ... 1.25).
TEST(ReweightingTest, ErrorsAreTheSpreadOverRepetitions)
{
    const SmallLatticeStates states = CountSmallLatticeStates(4);
    constexpr double from = 2.4, to = 2.2;
    constexpr int repetitions = 200;
    const SmallLatticeDistribution sampled = BoltzmannDistribution(states, from, 0.0);
    const SmallLatticeExact exact = SmallLatticeExactValues(BoltzmannDistribution(states, to, 0.0));
    double squares[std::size(Each)] = {};
    for (int r = 0; r < repetitions; ++r) {
        const SmallLatticeSample s = SampleSmallLattice(sampled, 20000, 500 + r);
        const ReweightedPoint p = Reweight(s.energy, s.magnetisation, 16, from, to, 20);
        for (size_t q = 0; q < std::size(Each); ++q) {
            const ReweightedValue v = p.*Each[q].value;
            const double z = (v.value - exact.*Each[q].exact) / v.error;
            squares[q] += z * z / repetitions;
        }
    }
    for (size_t q = 0; q < std::size(Each); ++q) {
        SCOPED_TRACE(Each[q].name);
        const double rms = std::sqrt(squares[q]);
        EXPECT_GT(rms, 0.8);
        EXPECT_LT(rms, 1.25);
    }
}

TEST(ReweightingTest, BlocksAreManySlowestTausLong)
{
    struct Case {
        size_t n;
        double tau;
        int blocks;
    };
    const Case cases[] = {{100000, 10.0, 64}, {100000, 100.0, 20}, {1000, 100.0, 2}, {10, 0.01, 10},
                          {1000, std::nan(""), 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ReweightBlocksFor(c.n, c.tau), c.blocks) << c.n << " sweeps, tau " << c.tau;
}
}  // namespace
