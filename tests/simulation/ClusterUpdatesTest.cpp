// The cluster updates' draws in their documented order on hand-worked
// lattices, their limits, their reproducibility and what they leave alone.
#include "ClusterUpdates.h"
#include "ExactSolution.h"
#include "LatticeFingerprint.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int HandSide = 4;
constexpr int64_t HalfThreshold = int64_t{1} << 30;   // p = 1/2
constexpr int32_t Bonded = (1 << 30) - 1;             // the largest draw below HalfThreshold
constexpr int32_t NotBonded = 1 << 30;                // the smallest draw at or above it
constexpr int32_t FlipDraw = 2147483647;             // odd: the cluster flips (though far above 2^30)
constexpr int32_t KeepDraw = 2;                       // even: it stays (though far below 2^30)
constexpr int32_t TestSeed = 4711;

using HandLattice = std::vector<std::vector<int>>;   // [i][j], 0 or 1

// Makes the next draws of NextRandom() exactly these values: with every other
// table entry zero, draw n is the entry n - RandomTap1 alone, as long as the
// script is no longer than RandomTap1 (no draw then reads what an earlier one
// wrote, nor a scripted entry through another tap). Draws past the script
// come out 0.
void ScriptDraws(const std::vector<int32_t>& draws)
{
    ASSERT_LE(draws.size(), size_t{RandomTap1});
    std::memset(RandomTable, 0, sizeof RandomTable);
    for (size_t k = 0; k < draws.size(); ++k)
        RandomTable[(RandomCounter + 1 + k - RandomTap1) & RandomIndexMask] = draws[k];
}

void SetCorner(const HandLattice& spins)
{
    for (size_t i = 0; i < spins.size(); ++i)
        for (size_t j = 0; j < spins[i].size(); ++j)
            Lattice[i][j] = static_cast<Spin>(spins[i][j]);
}

void ExpectCorner(const HandLattice& spins)
{
    for (size_t i = 0; i < spins.size(); ++i)
        for (size_t j = 0; j < spins[i].size(); ++j)
            EXPECT_EQ(Lattice[i][j], spins[i][j]) << "site (" << i << ", " << j << ")";
}

class ClusterUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

TEST_F(ClusterUpdatesTest, ScriptedStreamGivesTheScriptedDraws)
{
    RandomCounter = 12345;   // anywhere in the table
    const std::vector<int32_t> script = {7, 0, 2147483647, 99, 1 << 30};
    ScriptDraws(script);
    for (size_t k = 0; k < script.size(); ++k)
        EXPECT_EQ(NextRandom(), script[k]) << "draw " << k;
}

TEST_F(ClusterUpdatesTest, BondThresholdIsTheExactCeiling)
{
    EXPECT_EQ(BondThresholdFor(0.5), HalfThreshold);
    EXPECT_EQ(BondThresholdFor(1.0), BondDrawRange);
    EXPECT_EQ(BondThresholdFor(1.5), BondDrawRange);
    EXPECT_EQ(BondThresholdFor(0.0), 0);
    EXPECT_EQ(BondThresholdFor(-0.1), 0);
    EXPECT_EQ(BondThresholdFor(std::nan("")), 0);
    EXPECT_EQ(BondThresholdFor(std::ldexp(1.0, -31)), 1);         // exactly one draw value below it
    EXPECT_EQ(BondThresholdFor(std::ldexp(1.0, -31) * 1.5), 2);   // r = 0, 1: r 2^-31 < 1.5 2^-31
    // exp(-2 / Tc) = sqrt 2 - 1 (sinh(2 / Tc) = 1), so p = 2 - sqrt 2.
    const double p = 2.0 - std::sqrt(2.0);
    EXPECT_NEAR(-std::expm1(-2.0 / CriticalTemperature), p, 1e-15);
    const int64_t threshold = ClusterBondThreshold(CriticalTemperature);
    EXPECT_EQ(threshold, static_cast<int64_t>(std::ceil(p * 2147483648.0)));
    EXPECT_LT((threshold - 1) / 2147483648.0, p);
    EXPECT_GE(threshold / 2147483648.0, p);
}

// Seed (1, 2), spin 1; the stack's sites and their draws in the documented
// order, + marks a bond:
//   (1, 2): (2, 2) +, (1, 3) is 0, (0, 2) -, (1, 1) +     stack (2, 2) (1, 1)
//   (1, 1): (2, 1) -, (1, 2) flipped, (0, 1) +, (1, 0) -   stack (2, 2) (0, 1)
//   (0, 1): (1, 1) flipped, (0, 2) -, (3, 1) +, (0, 0) -   stack (2, 2) (3, 1)
//   (3, 1): (0, 1) flipped, (3, 2) -, (2, 1) -, (3, 0) is 0
//   (2, 2): (3, 2) -, (2, 3) +, (1, 2) flipped, (2, 1) -   stack (2, 3)
//   (2, 3): (3, 3) -, (2, 0) -, (1, 3) is 0, (2, 2) flipped
// Six sites flipped after 2 + 16 draws.
TEST_F(ClusterUpdatesTest, WolffClusterDrawsInTheDocumentedOrder)
{
    SetCorner({{1, 1, 1, 1}, {1, 1, 1, 0}, {1, 1, 1, 1}, {0, 1, 1, 1}});
    RandomCounter = 1000;
    ScriptDraws({2147483645, 1000000002,   // 1 and 2 mod 4
                 Bonded, NotBonded, Bonded, NotBonded, Bonded, NotBonded, NotBonded, Bonded, NotBonded,
                 NotBonded, NotBonded, NotBonded, Bonded, NotBonded, NotBonded, NotBonded});
    EXPECT_EQ(WolffClusterFlip(HandSide, HalfThreshold), 6);
    EXPECT_EQ(RandomCounter, 1018u);
    ExpectCorner({{1, 0, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 1}});
}

// A checkerboard with (1, 1) turned to 1 and (2, 3) to 0: the aligned bonds,
// in the documented order, are (0, 1)-(1, 1) +, (1, 0)-(1, 1) -,
// (1, 1)-(1, 2) +, (1, 1)-(2, 1) -, (1, 3)-(2, 3) -, (2, 2)-(2, 3) +,
// (2, 3)-(2, 0) + (around the edge), (2, 3)-(3, 3) -. Clusters
// {(0, 1), (1, 1), (1, 2)} and {(2, 0), (2, 2), (2, 3)}, and ten single
// sites: twelve flip draws by lowest site, (0, 0) keep, (0, 1)'s flip,
// (0, 2) keep, (0, 3) flip, (1, 0) keep, (1, 3) keep, (2, 0)'s flip,
// (2, 1) flip, (3, 0) ... (3, 2) keep, (3, 3) flip: nine spins.
TEST_F(ClusterUpdatesTest, SwendsenWangDrawsInTheDocumentedOrder)
{
    SetCorner({{0, 1, 0, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}});
    RandomCounter = 5000;
    ScriptDraws({Bonded, NotBonded, Bonded, NotBonded, NotBonded, Bonded, Bonded, NotBonded,
                 KeepDraw, FlipDraw, KeepDraw, FlipDraw, KeepDraw, KeepDraw, FlipDraw, FlipDraw, KeepDraw, KeepDraw,
                 KeepDraw, FlipDraw});
    const ClusterCounts counts = SwendsenWangSweep(HandSide, HalfThreshold);
    EXPECT_EQ(counts.clusters, 12);
    EXPECT_EQ(counts.flippedSpins, 9);
    EXPECT_EQ(RandomCounter, 5020u);
    ExpectCorner({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 1}, {1, 0, 1, 1}});
}

// Bonds always (T -> 0) or never (T -> infinity), from an ordered lattice.
TEST_F(ClusterUpdatesTest, ClusterSizesAtTheLimitsOfTheBondProbability)
{
    struct Case {
        const char* name;
        int side;
        int64_t threshold;
        int64_t wolffClusters, swendsenWangClusters;
    };
    const Case cases[] = {
        {"every bond, side 4", 4, BondDrawRange, 1, 1},
        {"every bond, side 37", 37, BondDrawRange, 1, 1},
        {"no bond, side 5", 5, 0, 25, 25},
        {"no bond, side 64", 64, 0, 64 * 64, 64 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSimulationState();
        SeedRandomTable(TestSeed);
        for (int i = 0; i < c.side; ++i)
            for (int j = 0; j < c.side; ++j)
                Lattice[i][j] = 1;
        const int64_t sites = int64_t{c.side} * c.side;
        const ClusterCounts wolff = WolffSweep(c.side, c.threshold);
        EXPECT_EQ(wolff.clusters, c.wolffClusters);
        // Without bonds single sites are picked again and again until side^2
        // flips: a site picked twice is back to 1.
        EXPECT_EQ(wolff.flippedSpins, sites);
        int ones = 0;
        for (int i = 0; i < c.side; ++i)
            for (int j = 0; j < c.side; ++j)
                ones += Lattice[i][j];
        if (c.threshold == BondDrawRange) {
            EXPECT_EQ(ones, 0);
        }

        for (int i = 0; i < c.side; ++i)
            for (int j = 0; j < c.side; ++j)
                Lattice[i][j] = 1;
        const uint32_t before = RandomCounter;
        const ClusterCounts swendsenWang = SwendsenWangSweep(c.side, c.threshold);
        EXPECT_EQ(swendsenWang.clusters, c.swendsenWangClusters);
        // One draw per bond of the ordered lattice (2 side^2), one per cluster.
        EXPECT_EQ(RandomCounter - before, static_cast<uint32_t>(2 * sites + c.swendsenWangClusters));
        ones = 0;
        for (int i = 0; i < c.side; ++i)
            for (int j = 0; j < c.side; ++j)
                ones += Lattice[i][j];
        EXPECT_EQ(sites - ones, swendsenWang.flippedSpins);
    }
}

// A fixed count of clusters is that many single clusters, from the same
// draws.
TEST_F(ClusterUpdatesTest, WolffClustersAreSingleClustersInARow)
{
    constexpr int Side = 32, Count = 7;
    const int64_t threshold = ClusterBondThreshold(CriticalTemperature);
    auto start = [] {
        ResetSimulationState();
        SeedRandomTable(TestSeed);
        FillStartConfiguration();
    };
    start();
    int64_t flipped = 0;
    for (int k = 0; k < Count; ++k)
        flipped += WolffClusterFlip(Side, threshold);
    const uint64_t fingerprint = LatticeFingerprint();
    const uint32_t draws = RandomCounter;
    start();
    const ClusterCounts counts = WolffClusters(Side, threshold, Count);
    EXPECT_EQ(counts.clusters, Count);
    EXPECT_EQ(counts.flippedSpins, flipped);
    EXPECT_EQ(LatticeFingerprint(), fingerprint);
    EXPECT_EQ(RandomCounter, draws);
    EXPECT_EQ(WolffClusters(Side, threshold, 0).clusters, 0);
    EXPECT_EQ(RandomCounter, draws);
}

TEST_F(ClusterUpdatesTest, ClustersPerSweepIsTheRoundedUpRatio)
{
    struct Case {
        int side;
        int64_t clusters, flipped, perSweep;
    };
    const Case cases[] = {
        {4, 10, 40, 4},                 // 16 / 4 exactly
        {4, 10, 41, 4},                 // 3.9
        {4, 10, 39, 5},                 // 4.1
        {4, 3, 100, 1},                 // clusters above side^2: still one
        {250, 3, 3 * 62500 - 1, 2},     // just below side^2 each
        {1024, 1000000, 1000000, 1048576},
        {4, 0, 0, 1},                   // nothing yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(WolffClustersPerSweep(c.side, {c.clusters, c.flipped}), c.perSweep)
            << "side " << c.side << ", " << c.clusters << " clusters, " << c.flipped << " flipped";
}

// The same seed gives the same lattice and draw count, another seed another
// lattice; the array past side x side is never touched.
TEST_F(ClusterUpdatesTest, UpdatesAreReproducibleAndStayInsideTheirSide)
{
    struct Case {
        const char* name;
        int side;
        bool wolff;
    };
    const Case cases[] = {
        {"Wolff, side 16", 16, true},
        {"Wolff, side 250", 250, true},
        {"Swendsen-Wang, side 16", 16, false},
        {"Swendsen-Wang, side 250", 250, false},
    };
    constexpr int Sweeps = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](int32_t seed) {
            ResetSimulationState();
            SeedRandomTable(seed);
            RandomCounter = 0;
            FillStartConfiguration();
            std::vector<Spin> before;
            for (int i = 0; i < DefaultLatticeSide; ++i)
                before.insert(before.end(), &Lattice[i][0], &Lattice[i][0] + DefaultLatticeSide);
            const int64_t threshold = ClusterBondThreshold(CriticalTemperature);
            for (int sweep = 0; sweep < Sweeps; ++sweep) {
                if (c.wolff)
                    WolffSweep(c.side, threshold);
                else
                    SwendsenWangSweep(c.side, threshold);
            }
            for (int i = 0; i < DefaultLatticeSide; ++i)
                for (int j = 0; j < DefaultLatticeSide; ++j)
                    if (i >= c.side || j >= c.side) {
                        EXPECT_EQ(Lattice[i][j], before[i * DefaultLatticeSide + j]) << "(" << i << ", " << j << ")";
                    }
            return std::make_pair(LatticeFingerprint(), RandomCounter);
        };
        const auto first = run(TestSeed);
        const auto again = run(TestSeed);
        const auto other = run(TestSeed + 1);
        EXPECT_EQ(first, again);
        EXPECT_NE(first.first, other.first);
        EXPECT_GT(first.second, static_cast<uint32_t>(DefaultLatticeSide * DefaultLatticeSide));   // the updates drew
    }
}
}  // namespace
