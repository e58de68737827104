// The lattice, its tables and the sweep, against known answers.
#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct PaintCall {
    int32_t i, j;
    Spin spin;
};
std::vector<PaintCall> Painted;

void RecordPaint(int32_t i, int32_t j, Spin spin)
{
    Painted.push_back({i, j, spin});
}

class SpinLatticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSimulationState();
        Painted.clear();
        SetWindowOperations({nullptr, nullptr, RecordPaint});
    }
    void TearDown() override { ResetSimulationState(); }

    // The first Start after launch: seeded, counter at 0.
    static void PrepareFirstStart()
    {
        SeedRandomTable(RunSeed);
        BuildNeighbourTables();
        FillStartConfiguration();
        BuildAcceptTable();
    }

    static int CountOnes(int bound)
    {
        int ones = 0;
        for (int i = 0; i < bound; ++i)
            for (int j = 0; j < bound; ++j)
                ones += Lattice[i][j];
        return ones;
    }
};

TEST_F(SpinLatticeTest, NeighbourTablesWrapAtBothEnds)
{
    BuildNeighbourTables();
    for (int k = 0; k < LatticeSide; ++k) {
        EXPECT_EQ(NextIndex[k], (k + 1) % LatticeSide) << "k = " << k;
        EXPECT_EQ(PrevIndex[k], (k + LatticeSide - 1) % LatticeSide) << "k = " << k;
    }
}

// 1 / (1 + exp(dE / 2.4)) for dE = -8, -4, 0, 4, 8, to the digits published
// with the design; the table is symmetric: A[k] + A[16 - k] = 1.
TEST_F(SpinLatticeTest, AcceptTableHoldsHeatBathProbabilities)
{
    BuildAcceptTable();
    const struct { int k; double value; } known[] = {
        {0, 0.96555480}, {4, 0.84113090}, {8, 0.5}, {12, 0.15886910}, {16, 0.03444520}};
    for (const auto& entry : known)
        EXPECT_NEAR(AcceptTable[entry.k], entry.value, 5e-9) << "k = " << entry.k;
    for (int k = 0; k < AcceptTableSize; ++k)
        EXPECT_NEAR(AcceptTable[k] + AcceptTable[16 - k], 1.0, 1e-15) << "k = " << k;
    EXPECT_EQ(AcceptTable[8], 0.5);
}

// Counts published with the design for the first Start after launch.
TEST_F(SpinLatticeTest, FirstStartConfigurationHasKnownCounts)
{
    PrepareFirstStart();
    EXPECT_EQ(RandomCounter, 62500u);
    EXPECT_EQ(CountOnes(LatticeSide), 31366);
    EXPECT_EQ(CountOnes(VisibleSide), 14588);
    const Spin firstRow[] = {0, 0, 0, 1, 1, 1, 1, 0, 1, 1};
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(Lattice[0][j], firstRow[j]) << "j = " << j;

    // Every visible cell once, in fill order (i outer, j inner), with its spin.
    ASSERT_EQ(Painted.size(), size_t{VisibleSide * VisibleSide});
    size_t n = 0;
    for (int i = 0; i < VisibleSide; ++i)
        for (int j = 0; j < VisibleSide; ++j, ++n) {
            ASSERT_EQ(Painted[n].i, i);
            ASSERT_EQ(Painted[n].j, j);
            ASSERT_EQ(Painted[n].spin, Lattice[i][j]);
        }
}

TEST_F(SpinLatticeTest, FirstSweepHasKnownCounts)
{
    PrepareFirstStart();
    Spin before[LatticeSide][LatticeSide];
    std::memcpy(before, Lattice, sizeof before);
    Painted.clear();

    Sweep();

    EXPECT_EQ(RandomCounter, 250000u);
    EXPECT_EQ(AcceptedFlipCount, 24935u);
    EXPECT_EQ(Painted.size(), 11538u);
    int changed = 0;
    for (int i = 0; i < LatticeSide; ++i)
        for (int j = 0; j < LatticeSide; ++j)
            changed += Lattice[i][j] != before[i][j];
    EXPECT_EQ(changed, 17851);
    EXPECT_EQ(CountOnes(LatticeSide), 31311);

    // Painted cells are visible flips; replaying them onto the old picture
    // gives the new one (a cell flipped twice ends in its final colour).
    for (const PaintCall& call : Painted) {
        ASSERT_LT(call.i, VisibleSide);
        ASSERT_LT(call.j, VisibleSide);
        ASSERT_NE(before[call.i][call.j], call.spin) << "painted without a flip at " << call.i << "," << call.j;
        before[call.i][call.j] = call.spin;
    }
    for (int i = 0; i < VisibleSide; ++i)
        for (int j = 0; j < VisibleSide; ++j)
            ASSERT_EQ(before[i][j], Lattice[i][j]) << i << "," << j;
}

// Advances the stream until the next update attempt will pick (i, j), by
// replaying from a seeded table. Returns false if not found within the limit.
bool AdvanceToAttemptAt(int32_t i, int32_t j)
{
    constexpr int limit = 2000000;
    SeedRandomTable(RunSeed);
    RandomCounter = 0;
    int attempts = 0;
    for (; attempts < limit; ++attempts) {
        const int32_t ri = NextRandom() % LatticeSide;
        const int32_t rj = NextRandom() % LatticeSide;
        NextRandom();
        if (ri == i && rj == j)
            break;
    }
    if (attempts == limit)
        return false;
    SeedRandomTable(RunSeed);
    RandomCounter = 0;
    for (int n = 0; n < 3 * attempts; ++n)
        NextRandom();
    return true;
}

// The draw that the attempt about to be made will use as its variate.
int32_t PeekVariateDraw()
{
    int32_t table[RandomTableSize];
    std::memcpy(table, RandomTable, sizeof table);
    const uint32_t counter = RandomCounter;
    NextRandom();
    NextRandom();
    const int32_t r = NextRandom();
    std::memcpy(RandomTable, table, sizeof table);
    RandomCounter = counter;
    return r;
}

// A site sees its four neighbours across the periodic edges: with only the
// four true neighbours up and the site down, the energy change is -8 (k = 0);
// the table accepts at k = 0 alone, so a wrong neighbour read means no flip.
TEST_F(SpinLatticeTest, SitesOnTheEdgeSeeNeighboursAcrossIt)
{
    BuildNeighbourTables();
    const struct { int32_t i, j; } sites[] = {{0, 0}, {249, 249}, {0, 249}, {249, 0}, {169, 170}};
    for (const auto& site : sites) {
        ASSERT_TRUE(AdvanceToAttemptAt(site.i, site.j)) << site.i << "," << site.j;
        std::memset(Lattice, 0, sizeof Lattice);
        Lattice[(site.i + 1) % LatticeSide][site.j] = 1;
        Lattice[(site.i + LatticeSide - 1) % LatticeSide][site.j] = 1;
        Lattice[site.i][(site.j + 1) % LatticeSide] = 1;
        Lattice[site.i][(site.j + LatticeSide - 1) % LatticeSide] = 1;
        for (double& a : AcceptTable)
            a = 0.0;
        AcceptTable[0] = 1.0;
        Painted.clear();
        TrySpinFlip();
        EXPECT_EQ(Lattice[site.i][site.j], 1) << "site " << site.i << "," << site.j;
        const bool visible = site.i < VisibleSide && site.j < VisibleSide;
        EXPECT_EQ(Painted.size(), visible ? 1u : 0u) << "site " << site.i << "," << site.j;
    }
}

// u == AcceptTable[k] rejects; the next double above it accepts.
TEST_F(SpinLatticeTest, VariateEqualToTableEntryRejects)
{
    BuildNeighbourTables();
    std::memset(Lattice, 0, sizeof Lattice);   // all down: the flip costs +8, k = 16
    SeedRandomTable(RunSeed);
    const double u = PeekVariateDraw() * std::ldexp(1.0, -31);
    for (double& a : AcceptTable)
        a = 0.0;

    AcceptTable[16] = u;
    TrySpinFlip();
    EXPECT_EQ(AcceptedFlipCount, 0u);
    EXPECT_EQ(RandomCounter, 3u);

    SeedRandomTable(RunSeed);
    RandomCounter = 0;
    AcceptTable[16] = std::nextafter(u, 1.0);
    TrySpinFlip();
    EXPECT_EQ(AcceptedFlipCount, 1u);
}
// Sweep decides with integer thresholds where TrySpinFlip compares doubles;
// both must agree for any table, including entries equal to a variate, 0,
// 1, out of range and NaN, with either form of the sweep's stages.
TEST_F(SpinLatticeTest, SweepAgreesWithSingleAttemptsForAnyAcceptTable)
{
    const struct { const char* name; SweepKernel kernel; } kernels[] = {
        {"portable", SweepKernel::Portable}, {"AVX2", SweepKernel::Avx2}};
    PrepareFirstStart();
    const double firstVariate = PeekVariateDraw() * std::ldexp(1.0, -31);
    const struct { const char* name; double value; } tables[] = {
        {"heat bath", -1.0},   // the table as built
        {"all equal to the first variate", firstVariate},
        {"just above the first variate", std::nextafter(firstVariate, 1.0)},
        {"all 0", 0.0}, {"all 1", 1.0}, {"above 1", 2.5}, {"below 0", -0.5}, {"NaN", std::nan("")},
    };
    Spin lattice[LatticeSide][LatticeSide];
    std::memcpy(lattice, Lattice, sizeof lattice);
    int32_t table[RandomTableSize];
    std::memcpy(table, RandomTable, sizeof table);
    const uint32_t counter = RandomCounter;
    for (const auto& t : tables) {
        BuildAcceptTable();
        if (t.value != -1.0)
            for (double& a : AcceptTable)
                a = t.value;
        const auto restore = [&] {
            std::memcpy(Lattice, lattice, sizeof lattice);
            std::memcpy(RandomTable, table, sizeof table);
            RandomCounter = counter;
            AcceptedFlipCount = 0;
            Painted.clear();
        };
        restore();
        for (int n = 0; n < AttemptsPerSweep; ++n)
            TrySpinFlip();
        Spin expected[LatticeSide][LatticeSide];
        std::memcpy(expected, Lattice, sizeof expected);
        const uint64_t expectedAccepted = AcceptedFlipCount;
        const std::vector<PaintCall> expectedPaints = Painted;

        for (const auto& kernel : kernels) {
            if (!UseSweepKernel(kernel.kernel))
                continue;   // not on this processor
            const std::string where = std::string(t.name) + ", " + kernel.name;
            restore();
            Sweep();
            EXPECT_EQ(0, std::memcmp(Lattice, expected, sizeof expected)) << where;
            EXPECT_EQ(AcceptedFlipCount, expectedAccepted) << where;
            ASSERT_EQ(Painted.size(), expectedPaints.size()) << where;
            for (size_t n = 0; n < Painted.size(); ++n) {
                ASSERT_EQ(Painted[n].i, expectedPaints[n].i) << where << ", paint " << n;
                ASSERT_EQ(Painted[n].j, expectedPaints[n].j) << where << ", paint " << n;
                ASSERT_EQ(Painted[n].spin, expectedPaints[n].spin) << where << ", paint " << n;
            }
        }
    }
}
}  // namespace
