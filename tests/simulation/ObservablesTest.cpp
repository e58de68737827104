// The whole-lattice measurements, counted on the bit copy, against the sums
// over the 16-bit lattice as they are defined, and against known answers.
#include "Observables.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {
class ObservablesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

// The definitions, site by site: the right and lower neighbour of every
// site, s = 2 * spin - 1.
struct DirectSums {
    int32_t ones = 0;
    int64_t bondSum = 0;
};
DirectSums SumDirectly()
{
    const int side = LatticeSideInUse();
    DirectSums sums;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int s = 2 * Lattice[i][j] - 1;
            sums.ones += Lattice[i][j];
            sums.bondSum += s * (2 * Lattice[(i + 1) % side][j] - 1 + 2 * Lattice[i][(j + 1) % side] - 1);
        }
    return sums;
}

void ExpectMeasuresOfDirectSums(const std::string& what)
{
    SCOPED_TRACE(what);
    const DirectSums sums = SumDirectly();
    const LatticeMeasures measures = MeasureLattice();
    const int sites = LatticeSideInUse() * LatticeSideInUse();
    // Bit for bit: the same integers divided the same way.
    EXPECT_EQ(measures.ones, sums.ones);
    EXPECT_EQ(measures.energyPerSpin, -CouplingJ * static_cast<double>(sums.bondSum) / sites);
    EXPECT_EQ(measures.magnetisationPerSpin, static_cast<double>(2 * sums.ones - sites) / sites);
    EXPECT_EQ(CountOnes(), measures.ones);
    EXPECT_EQ(EnergyPerSpin(), measures.energyPerSpin);
    EXPECT_EQ(MagnetisationPerSpin(), measures.magnetisationPerSpin);
}

void Fill(const std::function<Spin(int, int)>& spin)
{
    const int side = LatticeSideInUse();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            Lattice[i][j] = spin(i, j);
}

// Lattices whose sums follow from counting by hand: 62 500 sites with two
// pairs each (125 000 pairs); a pair of unlike spins adds -1, a like one +1.
TEST_F(ObservablesTest, KnownLatticesGiveTheirCountedValues)
{
    constexpr int SiteCount = DefaultSiteCount;
    const struct {
        const char* name;
        std::function<Spin(int, int)> spin;
        int32_t ones;
        double energy;          // -(125000 - 2 * unlike pairs) / 62500
        double magnetisation;   // (2 * ones - 62500) / 62500
    } cases[] = {
        {"all 0", [](int, int) { return Spin{0}; }, 0, -2.0, -1.0},
        {"all 1", [](int, int) { return Spin{1}; }, SiteCount, -2.0, 1.0},
        // 250 is even, so the checkerboard closes round the torus: every pair unlike.
        {"checkerboard", [](int i, int j) { return Spin((i + j) % 2); }, SiteCount / 2, 2.0, 0.0},
        // Columns alternate: the 62 500 pairs along a row unlike, those down a column like.
        {"columns alternate", [](int, int j) { return Spin(j % 2); }, SiteCount / 2, 0.0, 0.0},
        {"rows alternate", [](int i, int) { return Spin(i % 2); }, SiteCount / 2, 0.0, 0.0},
        // One spin: its four pairs unlike, 124 992 / 62 500.
        {"one spin at 0,0", [](int i, int j) { return Spin(i == 0 && j == 0); }, 1, -1.99987200, -0.99996800},
        {"one spin at 249,249", [](int i, int j) { return Spin(i == 249 && j == 249); }, 1, -1.99987200, -0.99996800},
        {"one spin at 17,63", [](int i, int j) { return Spin(i == 17 && j == 63); }, 1, -1.99987200, -0.99996800},
        {"one spin at 17,64", [](int i, int j) { return Spin(i == 17 && j == 64); }, 1, -1.99987200, -0.99996800},
        {"one spin at 17,191", [](int i, int j) { return Spin(i == 17 && j == 191); }, 1, -1.99987200, -0.99996800},
        {"one spin at 17,192", [](int i, int j) { return Spin(i == 17 && j == 192); }, 1, -1.99987200, -0.99996800},
        // Columns 249 and 0 set: side by side across the edge, unlike
        // columns 248 and 1, 2 * 250 unlike pairs: (125000 - 1000) / 62500.
        {"columns 249 and 0", [](int, int j) { return Spin(j == 0 || j == 249); }, 500, -1.984, -0.984},
        // Column 249 alone: unlike its left and its right (column 0)
        // neighbours, 500 unlike pairs too.
        {"column 249", [](int, int j) { return Spin(j == 249); }, 250, -1.984, -0.992},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.spin);
        const LatticeMeasures measures = MeasureLattice();
        EXPECT_EQ(measures.ones, c.ones);
        EXPECT_DOUBLE_EQ(measures.energyPerSpin, c.energy);
        EXPECT_DOUBLE_EQ(measures.magnetisationPerSpin, c.magnetisation);
        ExpectMeasuresOfDirectSums(c.name);
    }
}

// Random lattices of several densities, and the lattice of the first Start
// and after sweeps of it: the same numbers as the sums by definition.
TEST_F(ObservablesTest, RandomAndSweptLatticesMatchTheDefinitions)
{
    std::mt19937 generator(20);
    for (const double density : {0.01, 0.3, 0.5, 0.9}) {
        std::bernoulli_distribution spin(density);
        Fill([&](int, int) { return Spin(spin(generator)); });
        ExpectMeasuresOfDirectSums("density " + std::to_string(density));
    }

    SeedRandomTable(RunSeed);
    BuildNeighbourTables();
    FillStartConfiguration();
    BuildAcceptTable();
    ExpectMeasuresOfDirectSums("the first start configuration");
    EXPECT_EQ(CountOnes(), 31366);   // the first row of ising-batch
    for (int sweep = 1; sweep <= 3; ++sweep) {
        Sweep();
        ExpectMeasuresOfDirectSums("sweep " + std::to_string(sweep));
    }
}
// At other sides: rows of one word, of a word and a bit, of whole words and
// of many; odd sides, where a checkerboard does not close round the torus.
// Random lattices and swept ones, the same numbers as the sums by
// definition; the counts of a few patterns worked out by hand.
TEST_F(ObservablesTest, EverySideMatchesTheDefinitions)
{
    std::mt19937 generator(21);
    std::bernoulli_distribution spin(0.4);
    for (const int side : {4, 5, 63, 64, 65, 127, 128, 129, 333, 1000, 1024}) {
        SCOPED_TRACE("side " + std::to_string(side));
        ResetSimulationState();
        SetLatticeSide(side);
        SeedRandomTable(RunSeed);
        BuildNeighbourTables();
        Fill([&](int, int) { return Spin(spin(generator)); });
        ExpectMeasuresOfDirectSums("random");
        FillStartConfiguration();
        BuildAcceptTable();
        Sweep();
        ExpectMeasuresOfDirectSums("swept");

        const double sites = static_cast<double>(side) * side;
        // A single column set: 2 L unlike pairs (its left and right neighbours).
        Fill([&](int, int j) { return Spin(j == side - 1); });
        EXPECT_DOUBLE_EQ(EnergyPerSpin(), -(2 * sites - 4.0 * side) / sites);
        EXPECT_DOUBLE_EQ(MagnetisationPerSpin(), (2.0 * side - sites) / sites);
        // The checkerboard: every pair unlike on an even side; on an odd one
        // the pairs across both edges (2 L of them) are like.
        Fill([](int i, int j) { return Spin((i + j) % 2); });
        EXPECT_DOUBLE_EQ(EnergyPerSpin(), side % 2 == 0 ? 2.0 : -(4.0 * side - 2 * sites) / sites);
    }
}
}  // namespace
