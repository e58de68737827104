// The run summary on synthetic chains with known statistics: per-chain
// analysis, pooling of chains, the bias correction that makes many short
// chains add up, the reliability flag and the CSV table.
#include "RelaxationTime.h"
#include "RunSummary.h"
#include "SeriesGenerators.h"
#include "SummaryTable.h"
#include "TorusSolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {
const ObservableEstimate& Row(const std::vector<SummaryRow>& rows, SummaryObservable o)
{
    return rows[static_cast<int>(o)].estimate;
}

// Energy e = offset + scale * AR(1) (rho), |m| = mOffset + mScale * normal
// with a random sign, accepted flips uniform in 20 ... 40.
ChainSeries SyntheticChain(size_t n, double rho, double eScale, double mScale, uint64_t seed)
{
    const std::vector<double> ar = AutoRegressive(n, rho, seed);
    const std::vector<double> noise = IndependentNormal(n, 0.0, 1.0, seed + 1);
    std::mt19937_64 engine(seed + 2);
    std::uniform_int_distribution<int> flips(20, 40), sign(0, 1);
    ChainSeries chain;
    for (size_t i = 0; i < n; ++i) {
        const double absM = 0.8 + mScale * noise[i];
        chain.Add(-1.5 + eScale * ar[i], sign(engine) ? absM : -absM, flips(engine));
    }
    return chain;
}

// N = 100 spins at T = 2: the energy an AR(1) series with rho = 0.9 and
// standard deviation 0.1 (tau = 9.5), so C = N sigma^2 / T^2 = 0.25, and the
// estimator of C, from (e - <e>)^2, has tau = (1 + rho^2) / (2 (1 - rho^2))
// = 4.76 (the autocorrelation of the square of a normal AR(1) is rho^(2t))
// and error C sqrt(2 * 2 tau_2 / n). |m| = 0.8 + 0.05 * normal: chi =
// N 0.05^2 / T = 0.125 with error chi sqrt(2 / n); acceptance 30 / 100.
TEST(RunSummaryTest, OneChainGivesTheKnownMeansErrorsAndTaus)
{
    constexpr size_t n = 200000;
    constexpr int sites = 100;
    constexpr double t = 2.0, rho = 0.9, eSigma = 0.1, mSigma = 0.05;
    const double eScale = eSigma * std::sqrt(1.0 - rho * rho);
    const std::vector<SummaryRow> rows = SummariseRun({SyntheticChain(n, rho, eScale, mSigma, 7)}, t, sites);
    ASSERT_EQ(rows.size(), 8u);   // every observable but the signed m, which has a row only in a field

    const double tau = AutoRegressiveTau(rho);
    const ObservableEstimate& energy = Row(rows, SummaryObservable::Energy);
    EXPECT_NEAR(energy.mean, -1.5, 4.0 * energy.error);
    EXPECT_NEAR(energy.tau, tau, 4.0 * energy.tauError);
    EXPECT_NEAR(energy.error, std::sqrt(2.0 * tau * eSigma * eSigma / n), 0.1 * energy.error);

    const double c = sites * eSigma * eSigma / (t * t);
    const double tauSquares = (1.0 + rho * rho) / (2.0 * (1.0 - rho * rho));
    const ObservableEstimate& heat = Row(rows, SummaryObservable::SpecificHeat);
    EXPECT_NEAR(heat.mean, c, 4.0 * heat.error);
    EXPECT_NEAR(heat.tau, tauSquares, 4.0 * heat.tauError);
    EXPECT_NEAR(heat.error, c * std::sqrt(4.0 * tauSquares / n), 0.25 * heat.error);

    // |m| is uncorrelated here, but the magnetisation's family never takes
    // a tau below the chain's slowest even mode, the energy's, or the
    // dynamics' floor: |m| and m^2 get the larger, the squared fluctuation
    // behind chi half of it.
    const double family = std::max(energy.tau, MagnetisationTauFloor(WindowModelAt(t)));
    const double chi = sites * mSigma * mSigma / t;
    const ObservableEstimate& susceptibility = Row(rows, SummaryObservable::Susceptibility);
    EXPECT_NEAR(susceptibility.mean, chi, 4.0 * susceptibility.error);
    EXPECT_NEAR(susceptibility.error, chi * std::sqrt(2.0 * family / n), 0.25 * susceptibility.error);
    EXPECT_DOUBLE_EQ(susceptibility.tau, 0.5 * family);

    const ObservableEstimate& absM = Row(rows, SummaryObservable::AbsMagnetisation);
    EXPECT_NEAR(absM.mean, 0.8, 4.0 * absM.error);
    EXPECT_EQ(absM.tau, family);
    EXPECT_NEAR(absM.error, mSigma * std::sqrt(2.0 * family / n), 0.1 * absM.error);
    const ObservableEstimate& m2 = Row(rows, SummaryObservable::MagnetisationSquared);
    EXPECT_NEAR(m2.mean, 0.8 * 0.8 + mSigma * mSigma, 4.0 * m2.error);
    const ObservableEstimate& acceptance = Row(rows, SummaryObservable::Acceptance);
    EXPECT_NEAR(acceptance.mean, 0.3, 4.0 * acceptance.error);
    // Uniform on 21 integers: standard deviation sqrt((21^2 - 1) / 12) = 6.06 flips.
    EXPECT_NEAR(acceptance.error, 6.0553 / sites / std::sqrt(double(n)), 0.1 * acceptance.error);
    const ObservableEstimate& full = Row(rows, SummaryObservable::SusceptibilityFull);
    EXPECT_EQ(full.mean, m2.mean * sites / t);
    EXPECT_DOUBLE_EQ(full.error, m2.error * sites / t);
    EXPECT_EQ(m2.tau, family);
    EXPECT_EQ(full.tau, m2.tau);

    for (const SummaryRow& row : rows) {
        SCOPED_TRACE(SummaryObservableName(row.observable));
        EXPECT_TRUE(row.estimate.Reliable());
        EXPECT_EQ(row.estimate.count, n);
        EXPECT_EQ(row.estimate.chains, 1u);
        EXPECT_EQ(row.note, SummaryNote::None);
        EXPECT_EQ(row.estimate.driftDegrees, 1u);
    }
    NoticesExplained explained;
    EXPECT_TRUE(SummarisedNotices(rows, explained).empty());
}

// The exact column, the program's lattice's: energy and specific heat at
// every T, |m| below Tc where the lattice is large enough for Yang's value,
// never for m^2, the susceptibility and the acceptance.
TEST(RunSummaryTest, ExactValuesWhereTheLatticeHasThem)
{
    const std::vector<ChainSeries> chains = {SyntheticChain(1000, 0.5, 0.01, 0.01, 1)};
    const int side = ProgramLatticeSide;
    for (const double t : {2.0, 2.2, 3.0}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const std::vector<SummaryRow> rows = SummariseRun(chains, t, 100);
        EXPECT_EQ(rows[0].exact, TorusExactValues(t, side, side).energyPerSpin);
        EXPECT_EQ(rows[1].exact, TorusSpontaneousMagnetisation(t, side));
        EXPECT_EQ(rows[1].exact.has_value(), t == 2.0);
        EXPECT_FALSE(rows[2].exact.has_value());
        EXPECT_EQ(rows[3].exact, TorusExactValues(t, side, side).specificHeatPerSpin);
        EXPECT_FALSE(rows[4].exact.has_value());
        EXPECT_FALSE(rows[5].exact.has_value());
    }
}

ModelPoint Point(int side, double temperature, double field = 0.0, UpdateRule update = UpdateRule::HeatBath)
{
    ModelPoint point = WindowModelAt(temperature);
    point.side = side;
    point.field = field;
    point.update = update;
    return point;
}

// The model point decides what the statistics take as given: the exact
// values are its lattice's, the signed m has a row in a field only, and
// the floor under the slowest tau is its lattice's and dynamics'.
TEST(RunSummaryTest, TheModelPointGivesTheExactValuesTheRowsAndTheFloor)
{
    const ChainSeries chain = SyntheticChain(20000, 0.5, 0.01, 0.01, 21);
    const std::vector<SummaryRow> small = SummariseRun({chain}, Point(16, 2.269));
    const std::vector<SummaryRow> window = SummariseRun({chain}, Point(250, 2.269));
    ASSERT_EQ(small.size(), 8u);
    ASSERT_EQ(window.size(), 8u);
    EXPECT_EQ(small[0].exact, TorusExactValues(2.269, 16, 16).energyPerSpin);
    EXPECT_EQ(small[3].exact, TorusExactValues(2.269, 16, 16).specificHeatPerSpin);
    EXPECT_EQ(window[0].exact, TorusExactValues(2.269, 250, 250).energyPerSpin);
    // The legacy form is the window's point.
    EXPECT_EQ(SummariseRun({chain}, 2.269, 62500)[0].exact, window[0].exact);
    // Near Tc the 250 lattice's heat-bath floor (1.6e4 sweeps) makes 20000
    // sweeps short; the 16 lattice's (40 sweeps) does not, nor does a
    // cluster update's, which has none.
    const std::vector<SummaryRow> wolff = SummariseRun({chain}, Point(250, 2.269, 0.0, UpdateRule::Wolff));
    for (size_t o = 0; o < window.size(); ++o) {
        SCOPED_TRACE(SummaryObservableName(window[o].observable));
        EXPECT_EQ(window[o].note, SummaryNote::Short);
        EXPECT_EQ(small[o].note, SummaryNote::None);
        EXPECT_EQ(wolff[o].note, SummaryNote::None);
        EXPECT_EQ(wolff[o].estimate.expectedSlowestTau, 0.0);
    }

    // In a field: no exact value, and a row for the signed m, its mean
    // that of the series, before the last, the Binder cumulant's.
    const std::vector<SummaryRow> field = SummariseRun({chain}, Point(250, 2.5, 0.1));
    ASSERT_EQ(field.size(), 9u);
    EXPECT_EQ(field.back().observable, SummaryObservable::BinderCumulant);
    double mean = 0.0;
    for (const double m : chain.magnetisation)
        mean += m;
    mean /= static_cast<double>(chain.magnetisation.size());
    const SummaryRow& signedM = field[field.size() - 2];
    EXPECT_EQ(signedM.observable, SummaryObservable::Magnetisation);
    EXPECT_STREQ(SummaryObservableName(signedM.observable), "magnetisation");
    EXPECT_NEAR(signedM.estimate.mean, mean, 1e-12);
    EXPECT_NEAR(signedM.estimate.error, 0.8 / std::sqrt(20000.0), 0.1 * signedM.estimate.error);   // random signs
    EXPECT_EQ(signedM.estimate.count, 20000u);
    EXPECT_EQ(signedM.note, SummaryNote::None);
    for (const SummaryRow& row : field)
        EXPECT_FALSE(row.exact.has_value()) << SummaryObservableName(row.observable);
    // The other rows are those of zero field but for the exact values and
    // the slowest tau, which in a field is m's too.
    const std::vector<SummaryRow> zero = SummariseRun({chain}, Point(250, 2.5));
    for (const SummaryRow& row : zero) {
        const auto same = std::find_if(field.begin(), field.end(),
                                       [&row](const SummaryRow& f) { return f.observable == row.observable; });
        ASSERT_NE(same, field.end()) << SummaryObservableName(row.observable);
        EXPECT_EQ(same->estimate.mean, row.estimate.mean) << SummaryObservableName(row.observable);
    }

    // At zero field a chain's signed m is not analysed: its estimate is the
    // default one.
    const ChainResult analysed = AnalyseChain(chain, Point(250, 2.5));
    const ObservableEstimate& none = analysed.observables[static_cast<int>(SummaryObservable::Magnetisation)];
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.mean, 0.0);
    EXPECT_EQ(none.slowestTau, ObservableEstimate{}.slowestTau);
    EXPECT_EQ(AnalyseChain(chain, Point(250, 2.5, 0.1)).observables[static_cast<int>(SummaryObservable::Magnetisation)]
                  .count,
              20000u);
}

// Chains are pooled: cut into four chains, one series gives the mean of all
// its samples (exactly, to rounding), about the error of the whole and the
// same tau; chains of unequal length weigh by their length.
TEST(RunSummaryTest, ChainsArePooled)
{
    constexpr size_t n = 400000;
    const ChainSeries whole = SyntheticChain(n, 0.9, 0.05, 0.05, 3);
    std::vector<ChainSeries> quarters(4);
    for (size_t i = 0; i < n; ++i)
        quarters[i / (n / 4)].Add(whole.energy[i], whole.magnetisation[i], whole.acceptedFlips[i]);
    const std::vector<SummaryRow> one = SummariseRun({whole}, 2.0, 100);
    const std::vector<SummaryRow> four = SummariseRun(quarters, 2.0, 100);
    ASSERT_EQ(four.size(), one.size());
    for (size_t o = 0; o < one.size(); ++o) {
        SCOPED_TRACE(SummaryObservableName(one[o].observable));
        const ObservableEstimate& a = one[o].estimate;
        const ObservableEstimate& b = four[o].estimate;
        EXPECT_EQ(b.chains, 4u);
        EXPECT_EQ(b.count, n / 4);
        EXPECT_NEAR(b.error, a.error, 0.1 * a.error);
        // The magnetisation's family takes the energy's tau here (|m| is
        // uncorrelated), and with it the energy's uncertainty.
        const bool family = one[o].observable != SummaryObservable::Energy &&
                            one[o].observable != SummaryObservable::SpecificHeat &&
                            one[o].observable != SummaryObservable::Acceptance;
        const ObservableEstimate& uncertain = family ? one[0].estimate : a;
        const ObservableEstimate& uncertainB = family ? four[0].estimate : b;
        EXPECT_NEAR(b.tau, a.tau, 3.0 * (uncertain.tauError + uncertainB.tauError));
        if (one[o].observable != SummaryObservable::SpecificHeat &&
            one[o].observable != SummaryObservable::Susceptibility) {
            EXPECT_NEAR(b.mean, a.mean, 1e-12 * std::fabs(a.mean));   // plain means pool exactly
        } else {
            EXPECT_NEAR(b.mean, a.mean, 0.5 * a.error);   // fluctuations about each chain's own mean
        }
    }

    // Lengths 1000 and 3000: weights 1/4 and 3/4, errors combined as
    // sqrt((1/4 e1)^2 + (3/4 e2)^2).
    const ChainSeries shortChain = SyntheticChain(1000, 0.5, 0.05, 0.05, 4);
    const ChainSeries longChain = SyntheticChain(3000, 0.5, 0.05, 0.05, 5);
    const ChainResult r1 = AnalyseChain(shortChain, 2.0, 100), r2 = AnalyseChain(longChain, 2.0, 100);
    const std::vector<SummaryRow> both = CombineChains({r1, r2}, 2.0);
    const ObservableEstimate& e1 = r1.observables[0];
    const ObservableEstimate& e2 = r2.observables[0];
    EXPECT_NEAR(both[0].estimate.mean, 0.25 * e1.mean + 0.75 * e2.mean, 1e-12);
    EXPECT_NEAR(both[0].estimate.error, std::hypot(0.25 * e1.error, 0.75 * e2.error), 1e-12);
    EXPECT_EQ(both[0].estimate.count, 1000u);
}

// Means near the largest double, as a hot start's specific heat has at the
// lowest temperatures, pool without overflow: n_k x_k would overflow, the
// weighted mean does not, and nor does the error; ordinary values pool as
// the plain sums give them (ChainsArePooled).
TEST(RunSummaryTest, HugeValuesPoolWithoutOverflow)
{
    auto chain = [](double mean, double error, size_t count) {
        ChainResult r;
        for (ObservableEstimate& e : r.observables) {
            e.mean = mean;
            e.error = error;
            e.count = count;
        }
        return r;
    };
    const std::vector<SummaryRow> rows =
        CombineChains({chain(1e306, 1e305, 500000), chain(3e306, 2e305, 1500000)}, 2.4);
    for (const SummaryRow& row : rows) {
        SCOPED_TRACE(SummaryObservableName(row.observable));
        if (row.observable != SummaryObservable::BinderCumulant) {
            EXPECT_NEAR(row.estimate.mean, 0.25 * 1e306 + 0.75 * 3e306, 1e-12 * 3e306);
        }
        EXPECT_NEAR(row.estimate.error, std::hypot(0.25e305, 1.5e305), 1e-12 * 2e305);
    }
}

// A thousand chains of 500 samples (about 50 tau each, with tau = 9.5): the
// plug-in variance of each chain is low by the variance of its mean, 2 tau
// sigma^2 / n = 3.8 %, a bias that does not average away and here exceeds
// five combined errors. Adding the squared error of each chain's mean
// removes it; the chains are too short for blocks of 10 tau, so the rows
// are flagged.
TEST(RunSummaryTest, BiasCorrectionLetsManyShortChainsAddUp)
{
    constexpr int chainCount = 1000;
    constexpr size_t n = 500;
    constexpr double rho = 0.9;
    const double c = AutoRegressiveVariance(rho);   // N = 1, T = 1: C = sigma^2
    std::vector<ChainResult> results;
    double plugIn = 0.0;
    for (int k = 0; k < chainCount; ++k) {
        const ChainSeries chain = SyntheticChain(n, rho, 1.0, 0.05, 10000 + 3 * k);
        results.push_back(AnalyseChain(chain, 1.0, 1));
        double mean = 0.0, squares = 0.0;
        for (const double e : chain.energy)
            mean += e / n;
        for (const double e : chain.energy)
            squares += (e - mean) * (e - mean) / n;
        plugIn += squares / chainCount;
    }
    const std::vector<SummaryRow> rows = CombineChains(results, 1.0);
    const ObservableEstimate& heat = Row(rows, SummaryObservable::SpecificHeat);
    std::printf("specific heat of %d chains: %.4f +- %.4f (plug-in %.4f, exact %.4f)\n", chainCount, heat.mean,
                heat.error, plugIn, c);
    EXPECT_NEAR(heat.mean, c, 2.5 * heat.error);
    EXPECT_GT(std::fabs(plugIn - c), 4.0 * heat.error);
    EXPECT_FALSE(heat.Reliable());
    EXPECT_EQ(heat.chains, size_t{chainCount});
}

// A constant acceptance has no fluctuation: tau 1/2, error 0 and its value
// exactly, and it leaves the other observables as an acceptance of 0 does,
// though the acceptance enters the chain's slowest tau, from which every
// observable takes its slow tail. 30000 of 62500 (0.48, whose sum over the
// sweeps is inexact) once came out with tau 24000.5, the largest window
// searched, and lengthened every other tau by its tail.
TEST(RunSummaryTest, ConstantAcceptanceLeavesTheOtherObservablesAlone)
{
    constexpr size_t n = 200000;
    constexpr int sites = 62500;
    constexpr double t = 2.0;
    ChainSeries chain = SyntheticChain(n, 0.9, 0.01, 0.05, 7);
    ChainSeries none = chain;
    std::fill(chain.acceptedFlips.begin(), chain.acceptedFlips.end(), 30000.0);
    std::fill(none.acceptedFlips.begin(), none.acceptedFlips.end(), 0.0);
    const ChainResult a = AnalyseChain(chain, t, sites);
    const ChainResult b = AnalyseChain(none, t, sites);

    const ObservableEstimate& acceptance = a.observables[static_cast<int>(SummaryObservable::Acceptance)];
    EXPECT_EQ(acceptance.mean, 0.48);
    EXPECT_EQ(acceptance.error, 0.0);
    EXPECT_EQ(acceptance.tau, 0.5);
    EXPECT_EQ(acceptance.tauError, 0.0);
    EXPECT_TRUE(acceptance.windowFound);
    // The energy is the slowest series (|m| is uncorrelated).
    const double slowest = a.observables[static_cast<int>(SummaryObservable::Energy)].tau;
    for (int o = 0; o < SummaryObservableCount; ++o) {
        SCOPED_TRACE(SummaryObservableName(static_cast<SummaryObservable>(o)));
        if (!SummaryHasRow(static_cast<SummaryObservable>(o), WindowModelAt(t)))
            continue;   // the signed m has numbers only in a field
        const ObservableEstimate& x = a.observables[o];
        const ObservableEstimate& y = b.observables[o];
        EXPECT_EQ(x.slowestTau, slowest);
        EXPECT_EQ(x.slowestTau, y.slowestTau);
        EXPECT_EQ(x.driftDegrees, y.driftDegrees);
        if (o == static_cast<int>(SummaryObservable::Acceptance))
            continue;
        EXPECT_EQ(x.mean, y.mean);
        EXPECT_EQ(x.error, y.error);
        EXPECT_EQ(x.tau, y.tau);
        EXPECT_EQ(x.tauError, y.tauError);
        EXPECT_EQ(x.driftChiSquare, y.driftChiSquare);
    }
}

TEST(RunSummaryTest, ShortRunsAreNamedOneLineEach)
{
    // Energy with tau = 49.5 over 3000 sweeps: 60 tau, too short for the
    // energy (tau's upper bound is about 100) and its specific heat; the
    // acceptance is uncorrelated and fine, as the slowest mode is sampled
    // 30 times (|m|, which takes the energy's tau, is on the edge).
    const std::vector<SummaryRow> rows = SummariseRun({SyntheticChain(3000, 0.98, 0.01, 0.01, 9)}, 2.5, 100);
    EXPECT_FALSE(Row(rows, SummaryObservable::Energy).Reliable());
    EXPECT_FALSE(Row(rows, SummaryObservable::SpecificHeat).Reliable());
    EXPECT_TRUE(Row(rows, SummaryObservable::Acceptance).Reliable());
    EXPECT_EQ(rows[static_cast<int>(SummaryObservable::Energy)].note, SummaryNote::Short);
    EXPECT_EQ(rows[static_cast<int>(SummaryObservable::Acceptance)].note, SummaryNote::None);
    // One line naming the short rows, not the acceptance, and the length
    // they need at least: 100 of the specific heat's tau, rounded up to two
    // digits.
    NoticesExplained explained;
    const std::vector<std::string> notices = SummarisedNotices(rows, explained);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("short (energy, ", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("specific_heat"), std::string::npos) << notices[0];
    EXPECT_EQ(notices[0].find("acceptance"), std::string::npos) << notices[0];
    const std::string needing = ", each Start needing ";
    const size_t needingAt = notices[0].find(needing);
    ASSERT_NE(needingAt, std::string::npos) << notices[0];
    const double needed = std::stod(notices[0].substr(needingAt + needing.size()));
    const ObservableEstimate& heat = Row(rows, SummaryObservable::SpecificHeat);
    const double heatNeeds = DerivedReliableLengthInTau * heat.lengthTau;
    EXPECT_GE(needed, heatNeeds);
    EXPECT_GT(needed, 3000.0);

    // Over 1000 sweeps the slowest mode is sampled about 10 times: every
    // observable is short, the uncorrelated ones too.
    for (const SummaryRow& row : SummariseRun({SyntheticChain(1000, 0.98, 0.01, 0.01, 9)}, 2.5, 100))
        EXPECT_EQ(row.note, SummaryNote::Short) << SummaryObservableName(row.observable);

    // One to four sweeps: means only, every row short, and no error, tau or
    // tau_error printed (never a NaN, a zero or a negative one).
    for (const size_t n : {1, 2, 3, 4}) {
        SCOPED_TRACE(std::to_string(n) + " sweeps");
        const std::vector<SummaryRow> tiny = SummariseRun({SyntheticChain(n, 0.5, 0.01, 0.01, 9)}, 2.5, 100);
        for (const SummaryRow& row : tiny) {
            SCOPED_TRACE(SummaryObservableName(row.observable));
            EXPECT_TRUE(std::isfinite(row.estimate.mean));
            EXPECT_FALSE(row.estimate.Reliable());
            EXPECT_EQ(row.note, SummaryNote::Short);
        }
        const std::string csv = FormatSummaryCsv(tiny);
        size_t at = csv.find('\n') + 1;
        for (const SummaryRow& row : tiny) {
            const std::string line = csv.substr(at, csv.find('\n', at) - at);
            at = csv.find('\n', at) + 1;
            // observable,mean,error,tau,exact,tau_error,note
            std::vector<std::string> f;
            size_t begin = 0;
            for (size_t comma; (comma = line.find(',', begin)) != std::string::npos; begin = comma + 1)
                f.push_back(line.substr(begin, comma - begin));
            f.push_back(line.substr(begin));
            ASSERT_EQ(f.size(), 7u) << line;
            EXPECT_EQ(f[2] + f[3] + f[5], "") << line;
            EXPECT_EQ(f[6], "short") << line;
            EXPECT_EQ(f[4].empty(), !row.exact.has_value()) << line;
        }
        NoticesExplained tinyExplained;
        EXPECT_EQ(SummarisedNotices(tiny, tinyExplained).size(), 1u);
    }
}

// Near Tc the dynamics slows down whatever a run sees of it: the same
// chain (every tau below 10 sweeps, 20000 sweeps) is trusted far from Tc
// and short near it, where the slowest tau must be taken to be at least
// ExpectedSlowestTau (6.6e3 sweeps at T = 2.3, 1.6e4 at Tc), and the
// notice says why.
TEST(RunSummaryTest, NearTcTheRunIsJudgedByCriticalSlowingDown)
{
    const ChainSeries chain = SyntheticChain(20000, 0.5, 0.01, 0.01, 21);
    const struct { double temperature; bool trusted; } cases[] = {
        {1.5, true}, {2.1, true}, {2.3, false}, {2.269185314213022, false}, {2.25, false}, {3.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("T = " + std::to_string(c.temperature));
        const std::vector<SummaryRow> rows = SummariseRun({chain}, c.temperature, 100);
        for (const SummaryRow& row : rows)
            EXPECT_EQ(row.note, c.trusted ? SummaryNote::None : SummaryNote::Short)
                << SummaryObservableName(row.observable);
        NoticesExplained explained;
        const std::vector<std::string> notices = SummarisedNotices(rows, explained);
        if (!c.trusted) {
            // The length asked for holds the floor's: at least 20 of its tau.
            ASSERT_EQ(notices.size(), 1u);
            const std::string needing = ", each Start needing ";
            const size_t at = notices[0].find(needing);
            ASSERT_NE(at, std::string::npos) << notices[0];
            const double needed = std::stod(notices[0].substr(at + needing.size()));
            const double floorNeeds = SlowModeLengthInTau * rows.front().estimate.expectedSlowestTau;
            EXPECT_GE(needed, floorNeeds) << notices[0];
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

// The correlation length on both sides of Tc, against 30-digit values of
// 1 / (2 (K* - K)) above and 1 / (4 (K - K*)) below (mpmath), and the floor
// it sets.
TEST(RunSummaryTest, CorrelationLengthsAndTheSlowestTauTheyImply)
{
    const struct { double temperature, length, tau; } cases[] = {
        {2.4, 10.2280708644, 308.1400212}, {2.2, 9.10716640238, 1.34 * 209.7526798},   // below Tc 1.34 xi^2.42
        {3.0, 2.13651725521, 10.35950302}, {1.5, 0.63020481037, 1.34 * 0.3271491133}};
    for (const auto& c : cases) {
        SCOPED_TRACE("T = " + std::to_string(c.temperature));
        EXPECT_NEAR(CorrelationLength(c.temperature), c.length, 1e-9 * c.length);
        EXPECT_NEAR(ExpectedSlowestTau(c.temperature, ProgramLatticeSide), c.tau, 1e-8 * c.tau);
    }
    // At and near Tc a quarter of the lattice's side takes the place of
    // the infinite length (2 * 62.5^2.1665, mpmath).
    EXPECT_GT(CorrelationLength(2.269185314213022), 1e6);
    for (const double t : {2.269185314213022, 2.28, 2.26, 2.265})
        EXPECT_NEAR(ExpectedSlowestTau(t, 250), 15552.6376302, 1e-6) << t;
    // Below Tc the fitted 1.34 xi^2.42, up to the value at Tc: 6500
    // sweeps at T = 2.25 (xi = 33.35).
    EXPECT_NEAR(ExpectedSlowestTau(2.25, 250), 1.34 * std::pow(CorrelationLength(2.25), 2.42), 1e-8);
    EXPECT_NEAR(ExpectedSlowestTau(2.25, 250), 6500.0, 30.0);
    EXPECT_DOUBLE_EQ(ExpectedSlowestTau(1e300, 250), 0.0);
}

// Drift: a chain whose mean moves from its first half to its second by many
// errors, and two chains that disagree, against chains that do not.
TEST(RunSummaryTest, DriftIsFoundInHalvesAndAmongChains)
{
    constexpr size_t n = 20000;
    ChainSeries drifting = SyntheticChain(n, 0.5, 0.01, 0.01, 21);
    for (size_t i = 0; i < n; ++i)
        drifting.energy[i] -= 0.002 * static_cast<double>(i) / n;   // 0.002 against an error of 1e-4
    const std::vector<SummaryRow> one = SummariseRun({drifting}, 2.5, 100);
    EXPECT_EQ(one[static_cast<int>(SummaryObservable::Energy)].note, SummaryNote::Drift);
    EXPECT_EQ(one[static_cast<int>(SummaryObservable::Acceptance)].note, SummaryNote::None);

    ChainSeries shifted = SyntheticChain(n, 0.5, 0.01, 0.01, 23);
    for (double& e : shifted.energy)
        e += 0.001;
    const std::vector<SummaryRow> two = SummariseRun({SyntheticChain(n, 0.5, 0.01, 0.01, 22), shifted}, 2.5, 100);
    EXPECT_EQ(two[static_cast<int>(SummaryObservable::Energy)].note, SummaryNote::Drift);
    EXPECT_EQ(two[static_cast<int>(SummaryObservable::Energy)].estimate.driftDegrees, 3u);

    const std::vector<SummaryRow> calm = SummariseRun(
        {SyntheticChain(n, 0.5, 0.01, 0.01, 24), SyntheticChain(n, 0.5, 0.01, 0.01, 25)}, 2.5, 100);
    for (const SummaryRow& row : calm)
        EXPECT_EQ(row.note, SummaryNote::None) << SummaryObservableName(row.observable);
}

// Below Tc a chain whose |m| is far below Yang's value marks every row.
TEST(RunSummaryTest, StuckChainsBelowTcMarkEveryRow)
{
    constexpr size_t n = 5000;
    ChainSeries striped = SyntheticChain(n, 0.5, 0.01, 0.01, 31);
    for (double& m : striped.magnetisation)
        m *= 0.1 / 0.8;   // |m| about 0.1, Yang's 0.91 at T = 2
    for (const SummaryRow& row : SummariseRun({SyntheticChain(n, 0.5, 0.01, 0.01, 32), striped}, 2.0, 100))
        EXPECT_EQ(row.note, SummaryNote::Stuck) << SummaryObservableName(row.observable);
    for (const SummaryRow& row : SummariseRun({SyntheticChain(n, 0.5, 0.01, 0.01, 32)}, 2.0, 100))
        EXPECT_NE(row.note, SummaryNote::Stuck) << SummaryObservableName(row.observable);
    // Above Tc there is no ordered state to be stuck out of.
    for (const SummaryRow& row : SummariseRun({striped}, 2.5, 100))
        EXPECT_NE(row.note, SummaryNote::Stuck) << SummaryObservableName(row.observable);
}

TEST(RunSummaryTest, TableHasTheDocumentedFormat)
{
    auto estimate = [](double mean, double error, double tau, double tauError) {
        ObservableEstimate e;
        e.mean = mean;
        e.error = error;
        e.tau = tau;
        e.tauError = tauError;
        e.count = 100000;
        e.lengthTau = tau;
        return e;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<SummaryRow> rows = {
        {SummaryObservable::Energy, estimate(-1.20397446791457, 0.000553921, 24.98765, 3.2104), -1.2039744679145716,
         SummaryNote::None},
        {SummaryObservable::AbsMagnetisation, estimate(0.0123456789012, 0.00098765, 241.04, 120.4), std::nullopt,
         SummaryNote::Short},
        {SummaryObservable::SpecificHeat, estimate(17.5, nan, nan, nan), inf, SummaryNote::Short},
        {SummaryObservable::Acceptance, estimate(0.5, 0.0, 0.5, 0.0), std::nullopt, SummaryNote::None},
        {SummaryObservable::SusceptibilityFull, estimate(1.5, 0.01, 3.0, 0.2), std::nullopt, SummaryNote::Drift},
        {SummaryObservable::Susceptibility, estimate(2.5, -0.01, 3.0, 0.2), std::nullopt, SummaryNote::Stuck},
    };
    EXPECT_EQ(FormatSummaryCsv(rows), "observable,mean,error,tau,exact,tau_error,note\n"
                                      "energy,-1.203974468,0.000554,24.99,-1.203974468,3.21,\n"
                                      "abs_magnetisation,0.0123456789,0.000988,241,,120,short\n"
                                      "specific_heat,17.5,,,inf,,short\n"
                                      "acceptance,0.5,,,,,short\n"
                                      "susceptibility_full,1.5,0.01,3,,0.2,drift\n"
                                      "susceptibility,2.5,,,,,stuck\n");

    // A whole summary: the header and the eight rows in their order.
    const std::string csv = FormatSummaryCsv(SummariseRun({SyntheticChain(500, 0.5, 0.01, 0.01, 2)}, 2.4, 100));
    const std::string names[] = {"observable,",     "energy,",         "abs_magnetisation,", "magnetisation_squared,",
                                 "specific_heat,",  "susceptibility,", "acceptance,",        "susceptibility_full,",
                                 "binder_cumulant,"};
    size_t at = 0;
    for (const std::string& name : names) {
        ASSERT_EQ(csv.compare(at, name.size(), name), 0) << csv;
        at = csv.find('\n', at) + 1;
    }
    EXPECT_EQ(at, csv.size());
}
}  // namespace
