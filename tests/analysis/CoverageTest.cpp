// Whether the summary's error bars and notes can be trusted where it is
// hardest: near Tc, at Tc and in stuck hot starts below Tc. Runs of the
// program's own sweeps (ising-batch's summary run) from many seeds are
// compared with the 250 x 250 torus's exact energy and specific heat.
//
// Statistical tests sized for a test run (a minute or two in all): the
// 64-seed audits of 20000 sweeps that the README quotes take an hour and are
// made by hand. Not run under the sanitizers (seven times slower), where
// the statistics would say nothing new.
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
constexpr double AllowedErrors = 4.0;   // an unflagged row further off than this is wrong

struct CoverageCase {
    const char* name;
    double temperature;
    StartKind start;
    int discarded;
    int measured;
    int seeds;
};

void PrintTo(const CoverageCase& c, std::ostream* os)
{
    *os << c.name;
}

int32_t SeedNumber(int k)
{
    return 1000 + 7919 * k;
}

std::vector<SummaryRow> MeasuredSummary(const CoverageCase& c, int k)
{
    MeasuredRunSettings settings;
    settings.temperature = c.temperature;
    settings.seed = SeedNumber(k);
    settings.start = c.start;
    settings.discardedSweeps = c.discarded;
    settings.measuredSweeps = c.measured;
    return CombineChains(MeasureRun(settings), c.temperature);
}

class UnflaggedRows : public ::testing::TestWithParam<CoverageCase> {};

// Short runs near Tc, runs at Tc and hot starts below Tc (which may stick
// in a striped state or still be coarsening): every row the table leaves
// unflagged must be within four errors of the exact value, and well below
// Tc a Start whose |m| is far below Yang's value must be flagged stuck.
TEST_P(UnflaggedRows, AreRightWithinTheirErrors)
{
#ifdef ISING_SANITIZED_BUILD
    GTEST_SKIP() << "statistics of many runs: not under the sanitizers";
#endif
    const CoverageCase& c = GetParam();
    const TorusThermodynamics exact = TorusExactValues(c.temperature, DefaultLatticeSide, DefaultLatticeSide);
    int unflagged = 0, flagged = 0;
    for (int k = 0; k < c.seeds; ++k) {
        SCOPED_TRACE("seed " + std::to_string(SeedNumber(k)));
        const std::vector<SummaryRow> rows = MeasuredSummary(c, k);
        const struct { SummaryObservable observable; double exact; } checks[] = {
            {SummaryObservable::Energy, exact.energyPerSpin},
            {SummaryObservable::SpecificHeat, exact.specificHeatPerSpin}};
        for (const auto& check : checks) {
            const SummaryRow& row = rows[static_cast<int>(check.observable)];
            const double z = (row.estimate.mean - check.exact) / row.estimate.error;
            std::printf("seed %d %s: %.6g +- %.3g (exact %.6g, z %.2f), tau %.3g, note '%s'\n", SeedNumber(k),
                        SummaryObservableName(check.observable), row.estimate.mean, row.estimate.error, check.exact,
                        z, row.estimate.tau, SummaryNoteName(row.note));
            if (row.note != SummaryNote::None) {
                ++flagged;
                continue;
            }
            ++unflagged;
            EXPECT_LT(std::fabs(z), AllowedErrors) << SummaryObservableName(check.observable);
        }
        // Well below Tc (at T = 2.2 the lattice is 27 correlation lengths
        // across), a finite lattice's |m| in equilibrium is Yang's value.
        if (c.temperature <= 2.2) {
            const double yang = *SpontaneousMagnetisation(c.temperature);
            const double m = rows[static_cast<int>(SummaryObservable::AbsMagnetisation)].estimate.mean;
            if (m < StuckFractionOfYang * yang) {
                for (const SummaryRow& row : rows)
                    EXPECT_EQ(row.note, SummaryNote::Stuck) << SummaryObservableName(row.observable);
            }
        }
    }
    std::printf("%s: %d rows unflagged, %d flagged\n", c.name, unflagged, flagged);
}

INSTANTIATE_TEST_SUITE_P(
    NearAndBelowTc, UnflaggedRows,
    ::testing::Values(CoverageCase{"T2_2ColdShort", 2.2, StartKind::Cold, 200, 2000, 6},
                      CoverageCase{"T2_4HotShort", 2.4, StartKind::Hot, 200, 2000, 6},
                      CoverageCase{"AtTcHot", 2.269, StartKind::Hot, 1000, 5000, 3},
                      CoverageCase{"AtTcCold", 2.269, StartKind::Cold, 1000, 9000, 2},
                      CoverageCase{"T1_8HotStuckOrCoarsening", 1.8, StartKind::Hot, 300, 3000, 4}),
    [](const ::testing::TestParamInfo<CoverageCase>& param) { return std::string(param.param.name); });

double RootMeanSquare(const std::vector<double>& z)
{
    double s = 0.0;
    for (const double v : z)
        s += v * v;
    return std::sqrt(s / static_cast<double>(z.size()));
}

// Near Tc, over independent runs (different seeds), the energy's and the
// specific heat's errors must describe how far the means fall from the
// exact values: the root mean square of the z-scores over 2 x 2 x 8 runs
// lies in 0.7 ... 1.3 with probability about 99 % if the errors are right
// (chi-square with 32 degrees of freedom), and errors 0.76 times too small,
// as the plain automatic window gave the energy at T = 2.2, give 1.3 on
// average.
TEST(ErrorBarCoverage, EnergyAndSpecificHeatNearTcScatterAsTheirErrorsSay)
{
#ifdef ISING_SANITIZED_BUILD
    GTEST_SKIP() << "statistics of many runs: not under the sanitizers";
#endif
    const CoverageCase cases[] = {{"T2_2Cold", 2.2, StartKind::Cold, 500, 6000, 8},
                                  {"T2_4Hot", 2.4, StartKind::Hot, 1000, 6000, 8}};
    std::vector<double> z;
    for (const CoverageCase& c : cases) {
        const TorusThermodynamics exact = TorusExactValues(c.temperature, DefaultLatticeSide, DefaultLatticeSide);
        for (int k = 0; k < c.seeds; ++k) {
            const std::vector<SummaryRow> rows = MeasuredSummary(c, k);
            const ObservableEstimate& energy = rows[static_cast<int>(SummaryObservable::Energy)].estimate;
            const ObservableEstimate& heat = rows[static_cast<int>(SummaryObservable::SpecificHeat)].estimate;
            ASSERT_GT(energy.error, 0.0);
            ASSERT_GT(heat.error, 0.0);
            z.push_back((energy.mean - exact.energyPerSpin) / energy.error);
            z.push_back((heat.mean - exact.specificHeatPerSpin) / heat.error);
            std::printf("%s seed %d: energy z %.2f (tau %.3g), specific heat z %.2f (tau %.3g)\n", c.name,
                        SeedNumber(k), z[z.size() - 2], energy.tau, z.back(), heat.tau);
        }
    }
    const double rms = RootMeanSquare(z);
    std::printf("root mean square of %zu z-scores: %.2f\n", z.size(), rms);
    EXPECT_GT(rms, 0.7);
    EXPECT_LT(rms, 1.3);
}
}  // namespace
