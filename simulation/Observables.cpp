#include "Observables.h"

#include "SpinLattice.h"

namespace {
inline int SignedSpin(int i, int j)
{
    return 2 * Lattice[i][j] - 1;
}
}  // namespace

int32_t CountOnes()
{
    int32_t ones = 0;
    for (const auto& row : Lattice)
        for (const Spin spin : row)
            ones += spin;
    return ones;
}

double EnergyPerSpin()
{
    // Each pair once: the right and the lower neighbour of every site.
    int64_t bondSum = 0;
    for (int i = 0; i < LatticeSide; ++i) {
        const int iNext = (i + 1) % LatticeSide;
        for (int j = 0; j < LatticeSide; ++j) {
            const int jNext = (j + 1) % LatticeSide;
            bondSum += SignedSpin(i, j) * (SignedSpin(iNext, j) + SignedSpin(i, jNext));
        }
    }
    return -CouplingJ * static_cast<double>(bondSum) / SiteCount;
}

double MagnetisationPerSpin()
{
    const int32_t ones = CountOnes();
    return static_cast<double>(2 * ones - SiteCount) / SiteCount;
}
