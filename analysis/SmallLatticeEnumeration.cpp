/*
 * Counts every spin state of a small lattice by its levels (b, m), then turns the counts into
 * probabilities and averages. The count depends on neither temperature nor field, so one
 * SmallLatticeStates can feed BoltzmannDistribution for many of them. The marginals and means read
 * only the resulting distribution, which carries its own sites, temperature and field.
 */
#include "SmallLatticeEnumeration.h"

#include <cmath>
#include <limits>

namespace {
constexpr double Coupling = 1.0;   // J
constexpr int Neighbours = 4;

// The levels that occur: b, m = 0 ... N.
int Levels(const SmallLatticeDistribution& distribution)
{
    // N + 1 rather than the array's full size: a 2 x 2 lattice uses 5 of the 26 entries each way.
    return distribution.sites + 1;
}

// Sum of f(E, P) over the table's cells.
template <typename F>
double SumOverCells(const SmallLatticeDistribution& distribution, F f)
{
    double sum = 0.0;
    for (int b = 0; b < Levels(distribution); ++b)
        for (int m = 0; m < Levels(distribution); ++m)
            sum += f(b, m, distribution.probability[b][m]);
    return sum;
}
}  // namespace

SmallLatticeStates CountSmallLatticeStates(int side)
{
    SmallLatticeStates states;
    states.side = side;
    states.sites = side * side;
    const int sites = states.sites;
    // neighbour[k]: the (i + 1, j), (i - 1, j), (i, j + 1), (i, j - 1) sites of
    // site k = i * side + j (one site twice over on a 2 x 2 lattice).
    int neighbour[LargestEnumeratedSide * LargestEnumeratedSide][Neighbours];
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            int* n = neighbour[i * side + j];
            n[0] = (i + 1) % side * side + j;
            // Adding side before subtracting 1 keeps the remainder non-negative: on side 3, i = 0
            // gives row 2.
            n[1] = (i + side - 1) % side * side + j;
            n[2] = i * side + (j + 1) % side;
            n[3] = i * side + (j + side - 1) % side;
        }
    // From every spin down (bit clear): B = 2N, M = -N, so b = 0 and m = N.
    uint32_t state = 0;
    int b = 0, m = sites;
    // The starting state is counted here, since the loop begins at n = 1.
    ++states.count[b][m];
    const uint32_t stateCount = uint32_t{1} << sites;
    for (uint32_t n = 1; n < stateCount; ++n) {
        // Gray code: state n differs from state n - 1 in the lowest set bit of n.
        const int k = __builtin_ctz(n);
        const int spin = (state >> k & 1u) ? 1 : -1;   // before the flip
        // Four terms of +-1 make an even sum, so the halving below is exact. The first flip has
        // spin -1 and sum -4: b rises by 2 and B falls by 8.
        int neighbourSum = 0;
        for (const int other : neighbour[k])
            neighbourSum += (state >> other & 1u) ? 1 : -1;
        // B changes by -2 s (sum of the neighbours), so b by s (sum) / 2.
        b += spin * neighbourSum / 2;
        // m counts down spins, so flipping one up (spin = -1) lowers it by 1.
        m += spin;
        state ^= uint32_t{1} << k;
        ++states.count[b][m];
    }
    return states;
}

SmallLatticeDistribution BoltzmannDistribution(const SmallLatticeStates& states, double temperature, double field)
{
    SmallLatticeDistribution distribution;
    // Sites and field must be set before the loops, as Levels and EnergyOfLevels read them from
    // the distribution.
    distribution.side = states.side;
    distribution.sites = states.sites;
    distribution.temperature = temperature;
    distribution.field = field;
    const int levels = Levels(distribution);
    double lowest = std::numeric_limits<double>::infinity();
    for (int b = 0; b < levels; ++b)
        for (int m = 0; m < levels; ++m)
            if (states.count[b][m] > 0)
                lowest = std::fmin(lowest, EnergyOfLevels(distribution, b, m));
    // Sum of the shifted weights, so Z only up to the factor exp(lowest / T). The lowest level's
    // exponent is 0, which keeps z at 1 or more however small T is.
    double z = 0.0;
    for (int b = 0; b < levels; ++b)
        for (int m = 0; m < levels; ++m) {
            const uint64_t count = states.count[b][m];
            const double weight =
                count > 0 ? count * std::exp(-(EnergyOfLevels(distribution, b, m) - lowest) / temperature) : 0.0;
            distribution.probability[b][m] = weight;
            z += weight;
        }
    for (int b = 0; b < levels; ++b)
        for (int m = 0; m < levels; ++m)
            distribution.probability[b][m] /= z;
    return distribution;
}

double EnergyOfLevels(const SmallLatticeDistribution& distribution, int b, int m)
{
    // On 2 x 2 with field 0.5, b = m = 0 gives B = 8 and M = 4, so E = -10.
    return -Coupling * BondSumOfLevel(distribution.sites, b) -
           distribution.field * MagnetisationOfLevel(distribution.sites, m);
}

LevelList BondLevelDistribution(const SmallLatticeDistribution& distribution)
{
    // Zeroed first because the cells are added up; entries past N stay 0.
    LevelList marginal{};
    for (int b = 0; b < Levels(distribution); ++b)
        for (int m = 0; m < Levels(distribution); ++m)
            marginal[b] += distribution.probability[b][m];
    return marginal;
}

LevelList MagnetisationLevelDistribution(const SmallLatticeDistribution& distribution)
{
    LevelList marginal{};
    for (int b = 0; b < Levels(distribution); ++b)
        for (int m = 0; m < Levels(distribution); ++m)
            marginal[m] += distribution.probability[b][m];
    return marginal;
}

double MeanEnergyPerSpin(const SmallLatticeDistribution& distribution)
{
    return SumOverCells(distribution,
                        [&](int b, int m, double p) { return p * EnergyOfLevels(distribution, b, m); }) /
           distribution.sites;
}

double SpecificHeatPerSpin(const SmallLatticeDistribution& distribution)
{
    // Back to the whole lattice's mean energy, since the deviations below are of whole-lattice
    // energies.
    const double mean = MeanEnergyPerSpin(distribution) * distribution.sites;
    const double variance = SumOverCells(distribution, [&](int b, int m, double p) {
        const double deviation = EnergyOfLevels(distribution, b, m) - mean;
        return p * deviation * deviation;
    });
    const double t = distribution.temperature;
    return variance / (distribution.sites * t * t);
}

double MeanMagnetisationPerSpin(const SmallLatticeDistribution& distribution)
{
    // At zero field the cells m and N - m cancel, leaving 0 up to rounding.
    return SumOverCells(distribution,
                        [&](int, int m, double p) { return p * MagnetisationOfLevel(distribution.sites, m); }) /
           distribution.sites;
}

double MeanAbsMagnetisationPerSpin(const SmallLatticeDistribution& distribution)
{
    // The absolute value is taken in each cell before summing, so opposite magnetisations do not
    // cancel.
    return SumOverCells(distribution,
                        [&](int, int m, double p) {
                            return p * std::abs(MagnetisationOfLevel(distribution.sites, m));
                        }) /
           distribution.sites;
}
