// The enumerated distributions of small periodic lattices against Kaufman's
// exact torus values, a plain sum over every state written out directly,
// and counts of states known by hand.
#include "ExactSolution.h"
#include "SmallLatticeEnumeration.h"
#include "TorusSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {
constexpr double Temperatures[] = {1.0, 1.5, 2.0, CriticalTemperature, 2.4, 3.0, 6.0};

// n! / (k! (n - k)!), exactly for n <= 25.
uint64_t Binomial(int n, int k)
{
    uint64_t value = 1;
    for (int r = 1; r <= k; ++r)
        value = value * (n - k + r) / r;
    return value;
}

// Every state of a side x side lattice summed directly, without the
// enumeration's Gray code or tables: <E>, <M> and <E^2> at T and H.
struct DirectSums {
    double meanEnergy, meanMagnetisation, meanSquaredEnergy;
};

DirectSums SumEveryState(int side, double temperature, double field)
{
    const int n = side * side;
    long double z = 0, e1 = 0, m1 = 0, e2 = 0;
    for (uint32_t bits = 0; bits < (uint32_t{1} << n); ++bits) {
        auto spin = [&](int i, int j) { return (bits >> ((i % side) * side + j % side)) & 1u ? 1 : -1; };
        double energy = 0.0;
        int magnetisation = 0;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                energy -= spin(i, j) * (spin(i + 1, j) + spin(i, j + 1));
                magnetisation += spin(i, j);
            }
        energy -= field * magnetisation;
        // Relative to a bound below every energy, so that no weight overflows.
        const long double w = std::exp(-(energy + (2.0 + std::fabs(field)) * n) / temperature);
        z += w;
        e1 += w * energy;
        m1 += w * magnetisation;
        e2 += w * energy * energy;
    }
    return {static_cast<double>(e1 / z), static_cast<double>(m1 / z), static_cast<double>(e2 / z)};
}

TEST(SmallLatticeEnumerationTest, CountsEveryStateOnceWithTheRightMagnetisation)
{
    for (int side = SmallestEnumeratedSide; side <= LargestEnumeratedSide; ++side) {
        SCOPED_TRACE("side " + std::to_string(side));
        const SmallLatticeStates states = CountSmallLatticeStates(side);
        const int n = side * side;
        ASSERT_EQ(states.sites, n);
        for (int m = 0; m < EnumeratedLevels; ++m) {
            uint64_t withM = 0;
            for (int b = 0; b < EnumeratedLevels; ++b) {
                withM += states.count[b][m];
                // Flipping every spin keeps B and turns M into -M.
                if (m <= n) {
                    EXPECT_EQ(states.count[b][m], states.count[b][n - m]) << "b = " << b << ", m = " << m;
                }
                if (b > n || m > n) {
                    EXPECT_EQ(states.count[b][m], 0u) << "b = " << b << ", m = " << m;
                }
            }
            EXPECT_EQ(withM, m <= n ? Binomial(n, m) : 0) << "m = " << m;
        }
    }
}

// From the two ground states (B = 2N): one spin turned breaks 4 bonds (b = 2),
// two neighbours turned break 6 (b = 3), a state with B = 2N - 4 does not
// exist. On a 4 x 4 lattice, 2 x 16 states of b = 2 and 2 x 32 of b = 3.
TEST(SmallLatticeEnumerationTest, HasTheLowestStatesCountedByHand)
{
    const SmallLatticeStates states = CountSmallLatticeStates(4);
    const int n = 16;
    auto withB = [&](int b) {
        uint64_t total = 0;
        for (int m = 0; m <= n; ++m)
            total += states.count[b][m];
        return total;
    };
    EXPECT_EQ(states.count[0][0], 1u);
    EXPECT_EQ(states.count[0][n], 1u);
    EXPECT_EQ(withB(0), 2u);
    EXPECT_EQ(withB(1), 0u);
    EXPECT_EQ(states.count[2][1], 16u);
    EXPECT_EQ(states.count[2][n - 1], 16u);
    EXPECT_EQ(withB(2), 32u);
    EXPECT_EQ(states.count[3][2], 32u);
    EXPECT_EQ(withB(3), 64u);
}

TEST(SmallLatticeEnumerationTest, AgreesWithKaufmansTorusAtZeroField)
{
    for (int side = SmallestEnumeratedSide; side <= LargestEnumeratedSide; ++side) {
        const SmallLatticeStates states = CountSmallLatticeStates(side);
        for (const double t : Temperatures) {
            SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side) + ", T = " + std::to_string(t));
            const SmallLatticeDistribution distribution = BoltzmannDistribution(states, t, 0.0);
            const TorusThermodynamics exact = TorusExactValues(t, side, side);
            EXPECT_NEAR(MeanEnergyPerSpin(distribution), exact.energyPerSpin, 1e-12);
            EXPECT_NEAR(SpecificHeatPerSpin(distribution), exact.specificHeatPerSpin,
                        1e-10 * exact.specificHeatPerSpin);
            EXPECT_NEAR(MeanMagnetisationPerSpin(distribution), 0.0, 1e-13);
        }
    }
}

TEST(SmallLatticeEnumerationTest, AgreesWithADirectSumInAField)
{
    const struct {
        int side;
        double temperature, field;
    } cases[] = {{2, 1.5, 0.0}, {3, 2.0, 0.3}, {3, 1.2, -0.7}, {4, CriticalTemperature, 0.1}, {4, 4.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("side " + std::to_string(c.side) + ", T = " + std::to_string(c.temperature) +
                     ", H = " + std::to_string(c.field));
        const SmallLatticeDistribution distribution =
            BoltzmannDistribution(CountSmallLatticeStates(c.side), c.temperature, c.field);
        const DirectSums direct = SumEveryState(c.side, c.temperature, c.field);
        const int n = c.side * c.side;
        double total = 0.0;
        for (const auto& row : distribution.probability)
            for (const double p : row)
                total += p;
        EXPECT_NEAR(total, 1.0, 1e-14);
        EXPECT_NEAR(MeanEnergyPerSpin(distribution), direct.meanEnergy / n, 1e-12);
        EXPECT_NEAR(MeanMagnetisationPerSpin(distribution), direct.meanMagnetisation / n, 1e-12);
        const double variance = direct.meanSquaredEnergy - direct.meanEnergy * direct.meanEnergy;
        EXPECT_NEAR(SpecificHeatPerSpin(distribution), variance / (n * c.temperature * c.temperature), 1e-9);
        // A field along +M favours positive magnetisation.
        if (c.field != 0.0) {
            EXPECT_GT(MeanMagnetisationPerSpin(distribution) * c.field, 0.0);
        }
    }
}

TEST(SmallLatticeEnumerationTest, MarginalsAreTheTablesSums)
{
    const SmallLatticeDistribution distribution =
        BoltzmannDistribution(CountSmallLatticeStates(4), CriticalTemperature, 0.2);
    const LevelList bonds = BondLevelDistribution(distribution);
    const LevelList magnetisations = MagnetisationLevelDistribution(distribution);
    double meanAbs = 0.0, bondTotal = 0.0;
    for (int level = 0; level <= distribution.sites; ++level) {
        meanAbs += magnetisations[level] * std::abs(MagnetisationOfLevel(distribution.sites, level));
        bondTotal += bonds[level];
        double row = 0.0;
        for (int m = 0; m <= distribution.sites; ++m)
            row += distribution.probability[level][m];
        EXPECT_DOUBLE_EQ(bonds[level], row) << "b = " << level;
    }
    EXPECT_NEAR(bondTotal, 1.0, 1e-14);
    EXPECT_NEAR(MeanAbsMagnetisationPerSpin(distribution), meanAbs / distribution.sites, 1e-14);
    EXPECT_GT(MeanAbsMagnetisationPerSpin(distribution), MeanMagnetisationPerSpin(distribution));
}
}  // namespace
