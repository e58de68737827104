// The simulation against the exact solution: the mean energy per spin at
// T = 2.4 from the program's own sweeps, driven through run control, must
// agree with Onsager's result (analysis/ExactSolution.h) within the
// statistical error of the run.
#include "ExactSolution.h"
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
