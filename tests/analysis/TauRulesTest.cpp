// The rules that keep the magnetisation's errors from depending on luck and
// that catch a start's transient, on synthetic chains: the magnetisation's
// tau never below the chain's slowest mode, the dynamics' floor or the
// other Starts' mean; a Start whose tau is far below the others' is not
// trusted more but flagged; the first sweeps of a chain against the rest.
#include "RelaxationTime.h"
#include "RunSummary.h"
#include "SeriesGenerators.h"
#include "SummaryTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
constexpr int Sites = 100;
constexpr double FarFromTc = 10.0;   // a floor below a sweep

const SummaryRow& RowOf(const std::vector<SummaryRow>& rows, SummaryObservable o)
{
    return rows[static_cast<int>(o)];
}

// Energy -1 + 0.01 AR(0.8) (tau 4.5); |m| 0.5 + 0.01 AR(rhoM) with a random
// sign; 30 accepted flips of 100 a sweep, give or take 10.
ChainSeries ChainWithMagnetisation(size_t n, double rhoM, uint64_t seed)
{
    const std::vector<double> e = AutoRegressive(n, 0.8, seed);
    const std::vector<double> m = AutoRegressive(n, rhoM, seed + 1);
    const std::vector<double> flips = IndependentNormal(n, 30.0, 3.0, seed + 2);
    const double mScale = 0.01 * std::sqrt(1.0 - rhoM * rhoM);
    ChainSeries chain;
    for (size_t i = 0; i < n; ++i) {
        const double absM = 0.5 + mScale * m[i];
        chain.Add(-1.0 + 0.01 * e[i], i % 2 ? absM : -absM, flips[i]);
    }
    return chain;
}

// One Start: |m| and m^2 take the larger of the chain's slowest even tau
// (here the energy's) and the dynamics' floor, their errors grown with it;
// the energy keeps its own.
TEST(TauRulesTest, OneStartsMagnetisationTauIsNeverBelowTheSlowestModeOrTheFloor)
{
    const ChainSeries chain = ChainWithMagnetisation(200000, 0.0, 41);   // |m| uncorrelated
    const struct { double temperature; bool floorRules; } cases[] = {{FarFromTc, false}, {2.4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("T = " + std::to_string(c.temperature));
        const ChainResult result = AnalyseChain(chain, c.temperature, Sites);
        const ObservableEstimate& energy = result.observables[static_cast<int>(SummaryObservable::Energy)];
        const double floor = MagnetisationTauFloor(WindowModelAt(c.temperature));
        EXPECT_EQ(floor > energy.tau, c.floorRules);
        const double expected = std::max(floor, energy.tau);
        EXPECT_LT(energy.tau, 10.0);   // its own, 4.5 and the tail the floor leaves
        for (const SummaryObservable o : {SummaryObservable::AbsMagnetisation, SummaryObservable::MagnetisationSquared,
                                          SummaryObservable::SusceptibilityFull}) {
            SCOPED_TRACE(SummaryObservableName(o));
            const ObservableEstimate& x = result.observables[static_cast<int>(o)];
            EXPECT_DOUBLE_EQ(x.tau, expected);
            EXPECT_DOUBLE_EQ(x.lengthTau, expected);
        }
        // The raised error, against the uncorrelated one sqrt(sigma^2 / n).
        const ObservableEstimate& absM = result.observables[static_cast<int>(SummaryObservable::AbsMagnetisation)];
        EXPECT_NEAR(absM.error, 0.01 * std::sqrt(2.0 * expected / 200000.0), 0.05 * absM.error);
        const ObservableEstimate& chi = result.observables[static_cast<int>(SummaryObservable::Susceptibility)];
        EXPECT_DOUBLE_EQ(chi.tau, SusceptibilityTauShare(WindowModelAt(c.temperature)) * expected);
    }
}

// The magnetisation's own floor: below the slowest mode's above Tc, the
// same below Tc, none for cluster updates.
TEST(TauRulesTest, TheMagnetisationsFloorIsCriticalSlowingDownOfHeatBathUpdates)
{
    const struct { double temperature; double ratio; } cases[] = {
        {2.4, MagnetisationAmplitude / RelaxationTimeAmplitude}, {2.6, MagnetisationAmplitude / RelaxationTimeAmplitude},
        {2.25, 1.0}, {2.1, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("T = " + std::to_string(c.temperature));
        ModelPoint point = WindowModelAt(c.temperature);
        EXPECT_NEAR(MagnetisationTauFloor(point), c.ratio * SlowestTauFloor(point), 1e-9 * SlowestTauFloor(point));
        EXPECT_GT(MagnetisationTauFloor(point), 10.0);
        for (const UpdateRule rule : {UpdateRule::Wolff, UpdateRule::SwendsenWang}) {
            point.update = rule;
            EXPECT_EQ(MagnetisationTauFloor(point), 0.0);
        }
    }
}

// Four Starts of which one's |m| forgets fast where the others' is slow:
// that Start's errors are taken at the others' tau, and the rows of the
// magnetisation's family are short; the energy, alike in all four, is
// trusted. Four alike Starts: nothing flagged, nothing raised.
TEST(TauRulesTest, AStartWithALowTauAmongOthersIsNotTrustedMore)
{
    constexpr size_t n = 40000;
    const double slowRho = 0.95;   // tau 19.5
    std::vector<ChainResult> mixed, alike;
    for (uint64_t k = 0; k < 3; ++k) {
        mixed.push_back(AnalyseChain(ChainWithMagnetisation(n, slowRho, 100 + 10 * k), FarFromTc, Sites));
        alike.push_back(mixed.back());
    }
    mixed.push_back(AnalyseChain(ChainWithMagnetisation(n, 0.0, 140), FarFromTc, Sites));
    alike.push_back(AnalyseChain(ChainWithMagnetisation(n, slowRho, 140), FarFromTc, Sites));

    const int absIndex = static_cast<int>(SummaryObservable::AbsMagnetisation);
    const ObservableEstimate& fast = mixed.back().observables[absIndex];
    ASSERT_LT(fast.tau + TauUpperBoundErrors * fast.tauError, 10.0);   // its own: the energy's, about 4.5

    const std::vector<SummaryRow> rows = CombineChains(mixed, FarFromTc);
    for (const SummaryObservable o : {SummaryObservable::AbsMagnetisation, SummaryObservable::MagnetisationSquared,
                                      SummaryObservable::SusceptibilityFull}) {
        SCOPED_TRACE(SummaryObservableName(o));
        EXPECT_TRUE(RowOf(rows, o).tauOutlier);
        EXPECT_EQ(RowOf(rows, o).note, SummaryNote::Short);
        EXPECT_TRUE(RowOf(rows, o).estimate.Reliable());   // long enough: only the outlier flags it
    }
    EXPECT_EQ(RowOf(rows, SummaryObservable::Energy).note, SummaryNote::None);
    EXPECT_FALSE(RowOf(rows, SummaryObservable::Energy).tauOutlier);
    const std::vector<std::string> notices = SummaryNotices(rows);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].find("abs_magnetisation: short: a Start's tau"), std::string::npos) << notices[0];

    // Each Start's error taken at no less than the Starts' mean tau: the
    // fast one's grows, the slow ones' stay.
    double meanTau = 0.0;
    for (const ChainResult& chain : mixed)
        meanTau += chain.observables[absIndex].tau / 4.0;
    double own = 0.0, raised = 0.0;
    for (const ChainResult& chain : mixed) {
        const ObservableEstimate& e = chain.observables[absIndex];
        own += e.error * e.error;
        raised += e.error * e.error * std::max(1.0, meanTau / e.tau);
    }
    const ObservableEstimate& pooled = RowOf(rows, SummaryObservable::AbsMagnetisation).estimate;
    EXPECT_NEAR(pooled.error, std::sqrt(raised) / 4.0, 1e-12 * pooled.error);
    EXPECT_GT(pooled.error, 1.03 * std::sqrt(own) / 4.0);
    EXPECT_GT(pooled.tau, 10.0);

    for (const SummaryRow& row : CombineChains(alike, FarFromTc)) {
        SCOPED_TRACE(SummaryObservableName(row.observable));
        EXPECT_FALSE(row.tauOutlier);
        EXPECT_EQ(row.note, SummaryNote::None);
    }
}

// A transient over the first few hundred of 20000 sweeps (a cold start
// above Tc with nothing discarded: |m| from 1 down to its equilibrium, the
// energy from below) is drift in every row, which the halves alone do not
// see; the same chain without it is calm.
TEST(TauRulesTest, AStartsTransientIsDrift)
{
    constexpr size_t n = 20000;
    const ChainSeries calm = ChainWithMagnetisation(n, 0.9, 51);
    const struct { const char* name; double energyStep, mStep; bool drift; } cases[] = {
        {"no transient", 0.0, 0.0, false},
        {"energy alone", -0.3, 0.0, true},
        {"energy and |m|", -0.3, 0.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChainSeries chain = calm;
        for (size_t i = 0; i < n; ++i) {
            const double left = std::exp(-static_cast<double>(i) / 40.0);
            chain.energy[i] += c.energyStep * left;
            const double m = chain.magnetisation[i];
            chain.magnetisation[i] = (m < 0 ? -1.0 : 1.0) * (std::fabs(m) + c.mStep * left);
        }
        const std::vector<SummaryRow> rows = SummariseRun({chain}, FarFromTc, Sites);
        for (const SummaryRow& row : rows)
            EXPECT_EQ(row.note, c.drift ? SummaryNote::Drift : SummaryNote::None)
                << SummaryObservableName(row.observable);
        // The halves alone do not see the energy's transient: its first
        // half is within three errors of its second.
        ChainSeries firstHalf = chain, secondHalf = chain;
        firstHalf.energy.resize(n / 2);
        firstHalf.magnetisation.resize(n / 2);
        firstHalf.acceptedFlips.resize(n / 2);
        secondHalf.DropFront(n / 2);
        const ObservableEstimate a = AnalyseChain(firstHalf, FarFromTc, Sites).observables[0];
        const ObservableEstimate b = AnalyseChain(secondHalf, FarFromTc, Sites).observables[0];
        EXPECT_LT(std::fabs(a.mean - b.mean), 3.0 * std::hypot(a.error, b.error));
    }
}
}  // namespace
