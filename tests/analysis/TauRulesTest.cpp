// The rules that keep the magnetisation's errors from depending on luck and
// that catch a start's transient, on synthetic chains: the magnetisation's
// tau never below the chain's slowest mode, the dynamics' floor or the
// other Starts' mean, and a tau so raised judged at its upper bound as a
// measured one; the susceptibility's and the Binder cumulant's taus never
// below their share of it; a Start whose tau is far below the others' is
// not trusted more but flagged; the first sweeps of a chain against the
// rest.
#include "Autocorrelation.h"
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

// The error TauErrorAt gives a tau is the one a series of that length
// with that tau gets from its own estimate (AR(1) series, tau 1.5 to 99.5).
TEST(TauRulesTest, TheErrorAtATauIsTheOneASeriesOfItsLengthGets)
{
    constexpr size_t n = 200000;
    for (const double rho : {0.5, 0.9, 0.98, 0.99}) {
        SCOPED_TRACE("rho = " + std::to_string(rho));
        const SeriesEstimate s = EstimateSeries(AutoRegressive(n, rho, 7));
        ASSERT_TRUE(s.windowFound);
        EXPECT_NEAR(TauErrorAt(s.tau, n), s.tauError, 0.05 * s.tauError);
        // Four times the sweeps, half the error.
        EXPECT_NEAR(TauErrorAt(s.tau, 4 * n), 0.5 * TauErrorAt(s.tau, n), 1e-12 * s.tau);
    }
    EXPECT_TRUE(std::isnan(TauErrorAt(0.0, n)));
    EXPECT_TRUE(std::isnan(TauErrorAt(10.0, 0)));
    EXPECT_TRUE(std::isnan(TauErrorAt(std::nan(""), n)));
}

// A chain whose |m| forgets at once, at T = 2.4, where the floor is about
// 230 sweeps: the family's rows take the floor with the error a run of this
// length would have measured it with, and are judged by that upper bound.
// Long enough for the floor itself (50 of it) but not for its upper bound:
// short, the Binder cumulant with them; long enough for the upper bound:
// trusted. The energy, its own tau a few sweeps, is trusted at both
// lengths.
TEST(TauRulesTest, ATauRaisedToTheFloorIsJudgedAtItsUpperBound)
{
    const ModelPoint point = WindowModelAt(2.4);
    const double floor = MagnetisationTauFloor(point);
    // Where 50 (floor + 2 TauErrorAt(floor, n)) meets n, found by halving.
    double low = ReliableLengthInTau * floor, high = 100.0 * ReliableLengthInTau * floor;
    for (int step = 0; step < 60; ++step) {
        const double middle = 0.5 * (low + high);
        const size_t m = static_cast<size_t>(middle);
        const bool longEnough =
            middle >= ReliableLengthInTau * (floor + TauUpperBoundErrors * TauErrorAt(floor, m));
        (longEnough ? high : low) = middle;
    }
    ASSERT_GT(low, 1.5 * ReliableLengthInTau * floor);   // the bound matters: well past 50 floors
    const struct { const char* name; double lengthInThreshold; bool trusted; } cases[] = {
        {"past 50 floors, short of the bound", 0.8, false},
        {"past the bound", 1.25, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = static_cast<size_t>(c.lengthInThreshold * low);
        ASSERT_GT(static_cast<double>(n), ReliableLengthInTau * floor);
        const std::vector<SummaryRow> rows = SummariseRun({ChainWithMagnetisation(n, 0.0, 61)}, point);
        for (const SummaryObservable o : {SummaryObservable::AbsMagnetisation, SummaryObservable::MagnetisationSquared,
                                          SummaryObservable::SusceptibilityFull}) {
            SCOPED_TRACE(SummaryObservableName(o));
            const ObservableEstimate& e = RowOf(rows, o).estimate;
            EXPECT_DOUBLE_EQ(e.tau, floor);
            EXPECT_NEAR(e.tauError, TauErrorAt(floor, n), 1e-12 * floor);
            EXPECT_NEAR(e.lengthTauError, TauErrorAt(floor, n), 1e-12 * floor);
            EXPECT_EQ(RowOf(rows, o).note, c.trusted ? SummaryNote::None : SummaryNote::Short);
        }
        // The cumulant rests on m^2's moments: short with it, though its own
        // tau, a share of the floor, would pass.
        ASSERT_EQ(rows.back().observable, SummaryObservable::BinderCumulant);   // the last row
        const SummaryRow& binder = rows.back();
        const double binderTau = BinderTauShare * floor;
        EXPECT_DOUBLE_EQ(binder.estimate.tau, binderTau);
        EXPECT_LT(DerivedReliableLengthInTau * (binderTau + TauUpperBoundErrors * TauErrorAt(binderTau, n)),
                  static_cast<double>(n));
        EXPECT_EQ(binder.note, c.trusted ? SummaryNote::None : SummaryNote::Short);
        EXPECT_EQ(RowOf(rows, SummaryObservable::Energy).note, SummaryNote::None);
        EXPECT_LT(RowOf(rows, SummaryObservable::Energy).estimate.tau, 10.0);
    }
}

// The susceptibility's squared fluctuation and the Binder cumulant's series
// never take a tau below their share of the family's: the larger share
// above Tc at zero field, where m is Gaussian about 0, half below Tc; the
// cumulant its own for cluster updates, which have no floor either.
TEST(TauRulesTest, TheSusceptibilityAndTheCumulantTakeTheirShareOfTheFamilysTau)
{
    const ChainSeries chain = ChainWithMagnetisation(200000, 0.0, 71);
    ModelPoint wolff = WindowModelAt(2.4);
    wolff.update = UpdateRule::Wolff;
    const struct { const char* name; ModelPoint point; double chiShare, binderShare; } cases[] = {
        {"T = 2.4", WindowModelAt(2.4), SusceptibilityTauShareSymmetric, BinderTauShare},
        {"T = 2.6", WindowModelAt(2.6), SusceptibilityTauShareSymmetric, BinderTauShare},
        {"T = 2.1", WindowModelAt(2.1), SusceptibilityTauShareOrdered, BinderTauShare},
        {"T = 2.4, Wolff", wolff, SusceptibilityTauShareOrdered, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SusceptibilityTauShare(c.point), c.chiShare);
        EXPECT_EQ(BinderCumulantTauShare(c.point), c.binderShare);
        const ChainResult result = AnalyseChain(chain, c.point);
        const double family = result.observables[static_cast<int>(SummaryObservable::AbsMagnetisation)].tau;
        const ObservableEstimate& chi = result.observables[static_cast<int>(SummaryObservable::Susceptibility)];
        const ObservableEstimate& binder = result.observables[static_cast<int>(SummaryObservable::BinderCumulant)];
        EXPECT_GE(chi.tau, c.chiShare * family * (1.0 - 1e-12));
        if (c.point.update == UpdateRule::HeatBath) {
            ASSERT_GT(family, 20.0);   // the floor: far above the chain's own taus
            EXPECT_DOUBLE_EQ(chi.tau, c.chiShare * family);
            EXPECT_DOUBLE_EQ(binder.tau, c.binderShare * family);
        } else {
            EXPECT_LT(binder.tau, 10.0);   // its own: |m| forgets at once here
        }
    }
}

// The shares are the relation of the taus of even functions of a Gaussian
// m with an exponential autocorrelation: on AR(1) series m (tau 24.5 and
// 99.5), symmetric about 0 or about 0.5, the taus of (|m| - <|m|>)^2 and
// of the cumulant's linearised series over m^2's are at or above the
// shares, and near the relation's values (0.815 and 0.5 about 0, 0.5 and
// no more than about 0.5 about 0.5).
TEST(TauRulesTest, TheSharesAreTheRelationOfEvenFunctionsOfAGaussianM)
{
    constexpr size_t n = 1000000;
    const struct { const char* name; double rho, centre; double chiRatio, binderRatio; double chiShare; } cases[] = {
        {"about 0, tau 24.5", 0.96, 0.0, 0.815, 0.5, SusceptibilityTauShareSymmetric},
        {"about 0, tau 99.5", 0.99, 0.0, 0.815, 0.5, SusceptibilityTauShareSymmetric},
        {"about 0.5, tau 24.5", 0.96, 0.5, 0.5, 0.5, SusceptibilityTauShareOrdered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = AutoRegressive(n, c.rho, 81);
        const double scale = 0.01 * std::sqrt(1.0 - c.rho * c.rho);   // standard deviation 0.01
        std::vector<double> m2(n), absM(n);
        double a = 0.0, b = 0.0, meanAbs = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double m = c.centre + scale * x[i];
            m2[i] = m * m;
            absM[i] = std::fabs(m);
            a += m2[i] / static_cast<double>(n);
            b += m2[i] * m2[i] / static_cast<double>(n);
            meanAbs += absM[i] / static_cast<double>(n);
        }
        std::vector<double> d2(n), binder(n);
        const double byA = 2.0 * b / (3.0 * a * a * a), byB = -1.0 / (3.0 * a * a);
        for (size_t i = 0; i < n; ++i) {
            d2[i] = (absM[i] - meanAbs) * (absM[i] - meanAbs);
            binder[i] = byA * (m2[i] - a) + byB * (m2[i] * m2[i] - b);
        }
        const SeriesEstimate ofM2 = EstimateSeries(m2), ofD2 = EstimateSeries(d2), ofBinder = EstimateSeries(binder);
        const double chiRatio = ofD2.tau / ofM2.tau, binderRatio = ofBinder.tau / ofM2.tau;
        EXPECT_NEAR(chiRatio, c.chiRatio, 0.06);
        // The share is the relation, taken a little low where the lattice's
        // own measurement said so, never far below it.
        EXPECT_NEAR(c.chiShare, chiRatio, 0.05);
        EXPECT_GE(chiRatio, c.chiShare - 0.02);
        if (c.centre == 0.0)
            EXPECT_NEAR(binderRatio, c.binderRatio, 0.05);
        else
            EXPECT_LT(binderRatio, c.binderRatio + 0.05);
        EXPECT_GE(binderRatio, BinderTauShare);
        EXPECT_NEAR(BinderTauShare, binderRatio, 0.15);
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
    // Short as an outlier only: a longer run need not mend it, so the notice
    // asks for no length.
    NoticesExplained explained;
    const std::vector<std::string> notices = SummarisedNotices(rows, explained);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].rfind("short (abs_magnetisation, ", 0), 0u) << notices[0];
    EXPECT_EQ(notices[0].find("needing"), std::string::npos) << notices[0];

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

// Wolff Starts make a fixed count of clusters a sweep, which differs
// between Starts (2 or 3 at L = 32 near Tc): a Start of more clusters
// forgets in fewer sweeps and flips more spins a sweep by design. The same
// chains as above, the fast one counted as another cluster count: nothing
// is an outlier, nothing raised, and its acceptance is not compared with
// the others'; given the same count, it is flagged again.
TEST(TauRulesTest, WolffStartsOfOtherClusterCountsAreNotComparedInSweeps)
{
    constexpr size_t n = 40000;
    std::vector<ChainResult> chains;
    for (uint64_t k = 0; k < 3; ++k)
        chains.push_back(AnalyseChain(ChainWithMagnetisation(n, 0.95, 100 + 10 * k), FarFromTc, Sites));
    chains.push_back(AnalyseChain(ChainWithMagnetisation(n, 0.0, 140), FarFromTc, Sites));
    const int acceptanceIndex = static_cast<int>(SummaryObservable::Acceptance);
    for (ChainResult& chain : chains)
        chain.clustersPerSweep = 2;
    chains.back().clustersPerSweep = 3;
    // Its acceptance far from the others', as 3 clusters a sweep flip more.
    chains.back().observables[acceptanceIndex].mean *= 1.5;

    const std::vector<SummaryRow> rows = CombineChains(chains, FarFromTc);
    EXPECT_FALSE(RowOf(rows, SummaryObservable::AbsMagnetisation).tauOutlier);
    EXPECT_EQ(RowOf(rows, SummaryObservable::AbsMagnetisation).note, SummaryNote::None);
    EXPECT_EQ(RowOf(rows, SummaryObservable::Acceptance).note, SummaryNote::None);

    for (ChainResult& chain : chains)
        chain.clustersPerSweep = 2;
    const std::vector<SummaryRow> same = CombineChains(chains, FarFromTc);
    EXPECT_TRUE(RowOf(same, SummaryObservable::AbsMagnetisation).tauOutlier);
    EXPECT_EQ(RowOf(same, SummaryObservable::Acceptance).note, SummaryNote::Drift);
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
