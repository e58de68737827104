// The simulation against the exact solution: the mean energy per spin at
// T = 2.4 from the program's own sweeps, driven through run control, must
// agree with Onsager's result within the statistical error of the run.
#include "Observables.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "StartDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int DiscardedSweeps = 1000;    // equilibration, ~40 autocorrelation times
constexpr int MeasuredSweeps = 19000;
constexpr int Batches = 38;              // 500 sweeps each, far above the ~25-sweep correlation
constexpr double AllowedStandardErrors = 4.0;

// Onsager's energy per spin of the infinite square lattice (J = 1, k_B = 1):
// u = -coth(2b) [1 + (2/pi) (2 tanh^2(2b) - 1) K(q)], q = 2 sinh(2b) / cosh^2(2b),
// with K the complete elliptic integral of the first kind, computed here by
// the arithmetic-geometric mean, K(q) = pi / (2 AGM(1, sqrt(1 - q^2))).
double OnsagerEnergyPerSpin(double temperature)
{
    const double b = 1.0 / temperature;
    const double q = 2.0 * std::sinh(2.0 * b) / std::pow(std::cosh(2.0 * b), 2);
    double a = 1.0, g = std::sqrt(1.0 - q * q);
    for (int n = 0; n < 40; ++n) {
        const double next = 0.5 * (a + g);
        g = std::sqrt(a * g);
        a = next;
    }
    const double k = M_PI / (2.0 * a);
    const double t = std::tanh(2.0 * b);
    return -(1.0 / t) * (1.0 + (2.0 / M_PI) * (2.0 * t * t - 1.0) * k);
}


TEST(PhysicsTest, OnsagerFormulaGivesThePublishedValue)
{
    // -1.2039745 at T = 2.4, as tabulated for the exact solution.
    EXPECT_NEAR(OnsagerEnergyPerSpin(2.4), -1.2039745, 1e-7);
    // The formula's limits: -sqrt(2) at the critical temperature (approached,
    // since K diverges there) and the ground state -2 at low temperature.
    const double critical = 2.0 / std::log(1.0 + std::sqrt(2.0));
    EXPECT_NEAR(OnsagerEnergyPerSpin(critical * (1.0 + 1e-7)), -std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(OnsagerEnergyPerSpin(0.5), -2.0, 1e-5);
}

TEST(PhysicsTest, MeanEnergyAgreesWithExactSolution)
{
    ResetSimulationState();
    std::vector<double> energies;
    energies.reserve(DiscardedSweeps + MeasuredSweeps);
    SetWindowOperations({StartDriverPump, nullptr, nullptr});
    // The energy after every sweep.
    DriveStart(DiscardedSweeps + MeasuredSweeps, [&energies](long sweepsDone) {
        if (sweepsDone > 0)
            energies.push_back(EnergyPerSpin());
        return true;
    });
    ResetSimulationState();
    ASSERT_EQ(energies.size(), static_cast<size_t>(DiscardedSweeps + MeasuredSweeps));

    constexpr int batchLength = MeasuredSweeps / Batches;
    std::vector<double> batchMeans(Batches, 0.0);
    for (int n = 0; n < Batches * batchLength; ++n)
        batchMeans[n / batchLength] += energies[DiscardedSweeps + n] / batchLength;
    double mean = 0.0;
    for (const double m : batchMeans)
        mean += m / Batches;
    double variance = 0.0;
    for (const double m : batchMeans)
        variance += (m - mean) * (m - mean) / (Batches - 1);
    const double standardError = std::sqrt(variance / Batches);
    const double exact = OnsagerEnergyPerSpin(2.4);

    std::printf("mean energy per spin %.6f +- %.6f (exact %.7f, difference %.2f standard errors)\n", mean,
                standardError, exact, (mean - exact) / standardError);
    // The bound is only meaningful if the run is precise enough.
    EXPECT_LT(standardError, 1e-3);
    EXPECT_GT(standardError, 0.0);
    EXPECT_LT(std::fabs(mean - exact), AllowedStandardErrors * standardError);
}
}  // namespace
