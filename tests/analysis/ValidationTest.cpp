// The program's own sweeps, driven through run control, against the exact
// solution across temperatures, and the honesty of the error bars the
// analysis gives them.
//
// Under the sanitizers (7 times slower) the measured sweeps are cut; every
// series stays at least 50 autocorrelation times long, so the statistical
// claims are the same, only less precise.
#include "ExactSolution.h"
#include "MeasuredRun.h"
#include "RunSummary.h"
#include "SpinLattice.h"
#include "SummaryTable.h"
#include "TorusSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// The energy's autocorrelation time at T = 2.4 is about 28 sweeps (199000
// sweeps from seed 2593: 27.6 +- 1.6), |m|'s about 190.
#ifdef ISING_SANITIZED_BUILD
constexpr int SweepsPerTemperatureStart = 3000;   // 100 energy autocorrelation times at T = 2.4
constexpr int SlowCaseFactor = 2;   // T = 2.4: fewer than the energy's error needs to be trusted (below)
constexpr int HonestySeeds = 10;
constexpr int HonestySweeps = 2000;   // 70 of them
#else
constexpr int SweepsPerTemperatureStart = 4000;
constexpr int SlowCaseFactor = 5;
constexpr int HonestySeeds = 12;
constexpr int HonestySweeps = 4000;   // 140 of them
#endif
constexpr int HonestyDiscarded = 1000;   // 5 times |m|'s autocorrelation time
constexpr int StartsPerTemperature = 2;
constexpr double AllowedErrors = 4.0;

const ObservableEstimate& Row(const std::vector<SummaryRow>& rows, SummaryObservable o)
{
    return rows[static_cast<int>(o)].estimate;
}

struct TemperatureCase {
    const char* name;
    double temperature;
    StartKind start;
    int discarded;
    // Whether SweepsPerTemperatureStart is multiplied by SlowCaseFactor: at
    // T = 2.4 the energy's error takes in the slow tail that |m| (tau 190)
    // leaves in it, and is trusted only where that mode is sampled often
    // (20 times |m|'s tau at its upper bound), from about five times the
    // sweeps. Under the sanitizers that would take minutes: there the run is
    // only twice as long, and may be flagged short.
    bool slow;
};

void PrintTo(const TemperatureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhysicsAcrossTemperatures : public ::testing::TestWithParam<TemperatureCase> {};

// Two Starts per temperature, each analysed as its own chain and combined.
// Below Tc from a cold start: a hot start there coarsens for tens of
// thousands of sweeps and may stay striped.
TEST_P(PhysicsAcrossTemperatures, MatchesTheExactSolution)
{
    const TemperatureCase& c = GetParam();
    MeasuredRunSettings settings;
    settings.temperature = c.temperature;
    settings.seed = 2593;
    settings.start = c.start;
    settings.starts = StartsPerTemperature;
    settings.discardedSweeps = c.discarded;
    settings.measuredSweeps = SweepsPerTemperatureStart * (c.slow ? SlowCaseFactor : 1);
#ifdef ISING_SANITIZED_BUILD
    const bool mustBeTrusted = !c.slow;
#else
    const bool mustBeTrusted = true;
#endif
    const std::vector<SummaryRow> rows = CombineChains(MeasureRun(settings), c.temperature);
    std::printf("T = %g, %d Starts of %d sweeps after %d discarded:\n%s", c.temperature, StartsPerTemperature,
                settings.measuredSweeps, c.discarded, FormatSummaryCsv(rows).c_str());

    const ObservableEstimate& energy = Row(rows, SummaryObservable::Energy);
    const TorusThermodynamics exact = TorusExactValues(c.temperature, DefaultLatticeSide, DefaultLatticeSide);
    const double exactEnergy = exact.energyPerSpin;
    EXPECT_TRUE(energy.Reliable() || !mustBeTrusted);
    EXPECT_GT(energy.error, 0.0);
    EXPECT_LT(std::fabs(energy.mean - exactEnergy), AllowedErrors * energy.error)
        << "energy " << energy.mean << " +- " << energy.error << ", exact " << exactEnergy;

    const ObservableEstimate& heat = Row(rows, SummaryObservable::SpecificHeat);
    const double exactHeat = exact.specificHeatPerSpin;
    EXPECT_LT(std::fabs(heat.mean - exactHeat), AllowedErrors * heat.error)
        << "specific heat " << heat.mean << " +- " << heat.error << ", exact " << exactHeat;

    // Below Tc, at these temperatures the lattice's |m| is Yang's value.
    if (c.temperature < CriticalTemperature) {
        const std::optional<double> yang = TorusSpontaneousMagnetisation(c.temperature, DefaultLatticeSide);
        ASSERT_TRUE(yang.has_value());
        const ObservableEstimate& m = Row(rows, SummaryObservable::AbsMagnetisation);
        EXPECT_TRUE(m.Reliable());
        EXPECT_GT(m.error, 0.0);
        EXPECT_LT(std::fabs(m.mean - *yang), AllowedErrors * m.error)
            << "|m| " << m.mean << " +- " << m.error << ", exact " << *yang;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Temperatures, PhysicsAcrossTemperatures,
    ::testing::Values(TemperatureCase{"T1_5Cold", 1.5, StartKind::Cold, 500, false},
                      TemperatureCase{"T2_0Cold", 2.0, StartKind::Cold, 500, false},
                      TemperatureCase{"T2_4Hot", 2.4, StartKind::Hot, 1000, true},
                      TemperatureCase{"T3_0Hot", 3.0, StartKind::Hot, 500, false},
                      TemperatureCase{"T4_0Hot", 4.0, StartKind::Hot, 500, false}),
    [](const ::testing::TestParamInfo<TemperatureCase>& param) { return std::string(param.param.name); });

double RootMeanSquare(const std::vector<double>& z)
{
    double s = 0.0;
    for (const double v : z)
        s += v * v;
    return std::sqrt(s / z.size());
}

// Independent runs (different seeds) at T = 2.4: their mean energies must
// scatter about Onsager's value as their errors say. With 12 (10) runs the
// root mean square of the z-scores lies in 0.5 ... 1.8 with probability
// about 99 % if the errors are right (chi-square with 12 or 10 degrees of
// freedom). Errors computed as if the sweeps were independent are
// sqrt(2 tau) = 7 times too small and must fail it. Each run's tau is
// uncertain by about half its value at this length (Madras-Sokal), so some
// runs may be flagged short; they count all the same.
TEST(ErrorBarHonesty, MeanEnergiesOfIndependentRunsScatterAsTheirErrorsSay)
{
    constexpr double temperature = 2.4;
    const double exact = OnsagerEnergyPerSpin(temperature);
    std::vector<double> z, naiveZ;
    std::vector<ChainResult> all;
    int flagged = 0;
    for (int k = 0; k < HonestySeeds; ++k) {
        SCOPED_TRACE("seed number " + std::to_string(k));
        MeasuredRunSettings settings;
        settings.temperature = temperature;
        settings.seed = 1000 + 7919 * k;
        settings.discardedSweeps = HonestyDiscarded;
        settings.measuredSweeps = HonestySweeps;
        const std::vector<ChainResult> chains = MeasureRun(settings);
        ASSERT_EQ(chains.size(), 1u);
        const ObservableEstimate& energy = chains[0].observables[static_cast<int>(SummaryObservable::Energy)];
        flagged += energy.Reliable() ? 0 : 1;
        all.push_back(chains[0]);
        // sigma^2 / n from the same series: tau = 1/2 in the same formula.
        const double naiveError = energy.error / std::sqrt(2.0 * energy.tau);
        z.push_back((energy.mean - exact) / energy.error);
        naiveZ.push_back((energy.mean - exact) / naiveError);
        std::printf("seed %d: energy %.6f +- %.6f, tau %.1f +- %.1f, z %.2f (naive z %.2f)\n", settings.seed,
                    energy.mean, energy.error, energy.tau, energy.tauError, z.back(), naiveZ.back());
    }
    const double rms = RootMeanSquare(z), naiveRms = RootMeanSquare(naiveZ);
    std::printf("root mean square of z over %d runs (%d flagged short): %.2f with the windowed errors, %.2f with "
                "naive ones\n",
                HonestySeeds, flagged, rms, naiveRms);
    EXPECT_GT(rms, 0.5);
    EXPECT_LT(rms, 1.8);
    EXPECT_GT(naiveRms, 1.8);

    // All runs pooled: one mean, much more precise, still on the exact value.
    const ObservableEstimate pooled =
        CombineChains(all, temperature)[static_cast<int>(SummaryObservable::Energy)].estimate;
    std::printf("pooled: energy %.7f +- %.7f (exact %.7f, %.2f errors)\n", pooled.mean, pooled.error, exact,
                (pooled.mean - exact) / pooled.error);
    EXPECT_LT(std::fabs(pooled.mean - exact), AllowedErrors * pooled.error);
}
}  // namespace
