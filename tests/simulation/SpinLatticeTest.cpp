// The lattice, its tables and the sweep, against known answers.
#include "LatticeCopy.h"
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

TEST_F(SpinLatticeTest, NeighbourTablesWrapAtBothEndsAtEverySide)
{
    for (const int side : {MinLatticeSide, 5, 64, DefaultLatticeSide, 1023, MaxLatticeSide}) {
        SetLatticeSide(side);
        BuildNeighbourTables();
        EXPECT_EQ(LatticeSideInUse(), side);
        for (int k = 0; k < side; ++k) {
            ASSERT_EQ(NextIndex[k], (k + 1) % side) << "side " << side << ", k = " << k;
            ASSERT_EQ(PrevIndex[k], (k + side - 1) % side) << "side " << side << ", k = " << k;
        }
    }
}

// The side set is the one in use only from the next BuildNeighbourTables
// on, the first step of a Start; ResetSimulationState puts both back.
TEST_F(SpinLatticeTest, SideSettingTakesEffectAtTheNextStart)
{
    EXPECT_EQ(CurrentLatticeSide(), DefaultLatticeSide);
    EXPECT_EQ(LatticeSideInUse(), DefaultLatticeSide);
    SetLatticeSide(17);
    EXPECT_EQ(CurrentLatticeSide(), 17);
    EXPECT_EQ(LatticeSideInUse(), DefaultLatticeSide);
    BuildNeighbourTables();
    EXPECT_EQ(LatticeSideInUse(), 17);
    ResetSimulationState();
    EXPECT_EQ(CurrentLatticeSide(), DefaultLatticeSide);
    EXPECT_EQ(LatticeSideInUse(), DefaultLatticeSide);
}

// 1 / (1 + exp(dE / 2.4)) for dE = -8, -4, 0, 4, 8, to the digits published
// with the design, the same for both spins at zero field; the table is
// symmetric: A[k] + A[16 - k] = 1.
TEST_F(SpinLatticeTest, AcceptTableHoldsHeatBathProbabilities)
{
    BuildAcceptTable();
    const struct { int k; double value; } known[] = {
        {0, 0.96555480}, {4, 0.84113090}, {8, 0.5}, {12, 0.15886910}, {16, 0.03444520}};
    for (int s = 0; s < 2; ++s) {
        for (const auto& entry : known)
            EXPECT_NEAR(AcceptTable[s][entry.k], entry.value, 5e-9) << "spin " << s << ", k = " << entry.k;
        for (int k = 0; k < AcceptTableSize; ++k)
            EXPECT_NEAR(AcceptTable[s][k] + AcceptTable[s][16 - k], 1.0, 1e-15) << "spin " << s << ", k = " << k;
        EXPECT_EQ(AcceptTable[s][8], 0.5);
    }
}

// In a field the whole energy change of a flip counts: dE = 2 sigma (J sum
// + H). Worked by hand at T = 2, H = 0.5: spin 1 (sigma 1) among four down
// neighbours (k = 0, sum -4) has dE = 2 (-4 + 0.5) = -7, spin 0 there (k =
// 16 for sigma -1, sum -4) dE = -2 (-4 + 0.5) = 7; with no neighbour sum
// (k = 8) dE = 1 for spin 1 and -1 for spin 0. A flip and its reverse are
// the two rows at the mirrored index: A1[k] + A0[16 - k] = 1.
TEST_F(SpinLatticeTest, FieldEntersTheAcceptTableThroughTheSpin)
{
    SetTemperature(2.0);
    SetField(0.5);
    BuildAcceptTable();
    const struct { int spin, k; double energyChange; } entries[] = {
        {1, 0, -7.0}, {0, 16, 7.0}, {1, 8, 1.0}, {0, 8, -1.0}, {1, 16, 9.0}, {0, 0, -9.0}, {1, 4, -3.0}, {0, 12, 3.0}};
    for (const auto& e : entries)
        EXPECT_DOUBLE_EQ(AcceptTable[e.spin][e.k], 1.0 / (1.0 + std::exp(e.energyChange / 2.0)))
            << "spin " << e.spin << ", k = " << e.k;
    for (int k = 0; k < AcceptTableSize; ++k)
        EXPECT_NEAR(AcceptTable[1][k] + AcceptTable[0][16 - k], 1.0, 1e-15) << "k = " << k;
    EXPECT_LT(AcceptTable[1][8], 0.5);   // the field holds spin 1 up
    EXPECT_GT(AcceptTable[0][8], 0.5);   // and turns spin 0 over
}

// The sign of the field: above the critical temperature, where the lattice
// has no order of its own, a positive field turns most spins to 1 and a
// negative one to 0, equally far; without one the spins stay balanced.
TEST_F(SpinLatticeTest, FieldTurnsTheSpinsItsOwnWay)
{
    constexpr int side = 64;
    constexpr int sweeps = 60;
    const auto meanMagnetisation = [](double field) {
        ResetSimulationState();
        SetLatticeSide(side);
        SetTemperature(3.0);
        SetField(field);
        PrepareFirstStart();
        double sum = 0;
        for (int sweep = 1; sweep <= sweeps; ++sweep) {
            Sweep();
            if (sweep > sweeps / 2)
                sum += 2.0 * CountOnes(side) / (side * side) - 1.0;
        }
        return sum / (sweeps / 2);
    };
    const double up = meanMagnetisation(0.5), down = meanMagnetisation(-0.5), none = meanMagnetisation(0.0);
    EXPECT_GT(up, 0.6);
    EXPECT_LT(down, -0.6);
    EXPECT_NEAR(up, -down, 0.05);
    EXPECT_NEAR(none, 0.0, 0.1);
}

// Counts published with the design for the first Start after launch.
TEST_F(SpinLatticeTest, FirstStartConfigurationHasKnownCounts)
{
    PrepareFirstStart();
    EXPECT_EQ(RandomCounter, 62500u);
    EXPECT_EQ(CountOnes(DefaultLatticeSide), 31366);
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
    std::vector<Spin> before = CopyLattice();
    const auto at = [&](int i, int j) -> Spin& { return before[static_cast<size_t>(i) * DefaultLatticeSide + j]; };
    Painted.clear();

    Sweep();

    EXPECT_EQ(RandomCounter, 250000u);
    EXPECT_EQ(AcceptedFlipCount, 24935u);
    EXPECT_EQ(Painted.size(), 11538u);
    int changed = 0;
    for (int i = 0; i < DefaultLatticeSide; ++i)
        for (int j = 0; j < DefaultLatticeSide; ++j)
            changed += Lattice[i][j] != at(i, j);
    EXPECT_EQ(changed, 17851);
    EXPECT_EQ(CountOnes(DefaultLatticeSide), 31311);

    // Painted cells are visible flips; replaying them onto the old picture
    // gives the new one (a cell flipped twice ends in its final colour).
    for (const PaintCall& call : Painted) {
        ASSERT_LT(call.i, VisibleSide);
        ASSERT_LT(call.j, VisibleSide);
        ASSERT_NE(at(call.i, call.j), call.spin) << "painted without a flip at " << call.i << "," << call.j;
        at(call.i, call.j) = call.spin;
    }
    for (int i = 0; i < VisibleSide; ++i)
        for (int j = 0; j < VisibleSide; ++j)
            ASSERT_EQ(at(i, j), Lattice[i][j]) << i << "," << j;
}

// Every entry of both spins' rows.
void SetAcceptTable(double value)
{
    for (auto& row : AcceptTable)
        for (double& a : row)
            a = value;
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
        const int32_t ri = NextRandom() % DefaultLatticeSide;
        const int32_t rj = NextRandom() % DefaultLatticeSide;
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
// the table accepts spin 0 at k = 0 alone, so a wrong neighbour read means
// no flip.
TEST_F(SpinLatticeTest, SitesOnTheEdgeSeeNeighboursAcrossIt)
{
    BuildNeighbourTables();
    const struct { int32_t i, j; } sites[] = {{0, 0}, {249, 249}, {0, 249}, {249, 0}, {169, 170}};
    for (const auto& site : sites) {
        ASSERT_TRUE(AdvanceToAttemptAt(site.i, site.j)) << site.i << "," << site.j;
        constexpr int side = DefaultLatticeSide;
        std::memset(Lattice, 0, sizeof Lattice);
        Lattice[(site.i + 1) % side][site.j] = 1;
        Lattice[(site.i + side - 1) % side][site.j] = 1;
        Lattice[site.i][(site.j + 1) % side] = 1;
        Lattice[site.i][(site.j + side - 1) % side] = 1;
        SetAcceptTable(0.0);
        AcceptTable[0][0] = 1.0;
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
    SetAcceptTable(0.0);

    AcceptTable[0][16] = u;
    TrySpinFlip();
    EXPECT_EQ(AcceptedFlipCount, 0u);
    EXPECT_EQ(RandomCounter, 3u);

    SeedRandomTable(RunSeed);
    RandomCounter = 0;
    AcceptTable[0][16] = std::nextafter(u, 1.0);
    TrySpinFlip();
    EXPECT_EQ(AcceptedFlipCount, 1u);
}
// Sweep decides with integer thresholds where TrySpinFlip compares doubles;
// both must agree for any table, including entries equal to a variate, 0,
// 1, out of range and NaN, in a field of either sign, with either kernel,
// at every side: small ones where most sites are on an edge, both sides of
// the largest whose rows the AVX2 kernel wraps into one word (62), sides on
// either side of a multiple of 8, 16 and 64 and the largest. Enough sweeps
// for the stream to pass its table's end twice, block ends and the last
// partial group of eight among them: the same lattice, draw counter, flips
// and painter calls.
TEST_F(SpinLatticeTest, SweepAgreesWithSingleAttemptsAtEverySideForAnyAcceptTable)
{
    const struct { const char* name; SweepKernel kernel; } kernels[] = {
        {"portable", SweepKernel::Portable}, {"AVX2", SweepKernel::Avx2}};
    constexpr double asBuilt = -1.0;
    for (const int side : {4, 5, 7, 16, 17, 32, 33, 61, 62, 63, 64, 65, 100, 250, 256, 1000, 1023, 1024}) {
        ResetSimulationState();
        SetWindowOperations({nullptr, nullptr, RecordPaint});
        SetLatticeSide(side);
        PrepareFirstStart();
        const double firstVariate = PeekVariateDraw() * std::ldexp(1.0, -31);
        const struct { const char* name; double field; double value; } tables[] = {
            {"heat bath", 0.0, asBuilt},
            {"heat bath, field 0.7", 0.7, asBuilt},
            {"heat bath, field -2.3", -2.3, asBuilt},
            {"all equal to the first variate", 0.0, firstVariate},
            {"just above the first variate", 0.0, std::nextafter(firstVariate, 1.0)},
            {"all 0", 0.0, 0.0}, {"all 1", 0.0, 1.0}, {"above 1", 0.0, 2.5}, {"below 0", 0.0, -0.5},
            {"NaN", 0.0, std::nan("")},
        };
        // At least 2 * 16384 draws, three an attempt; the large sides one sweep.
        const int sweeps = (2 * RandomTableSize + 3 * side * side - 1) / (3 * side * side);
        const std::vector<Spin> lattice = CopyLattice();
        int32_t table[RandomTableSize];
        std::memcpy(table, RandomTable, sizeof table);
        const uint32_t counter = RandomCounter;
        for (const auto& t : tables) {
            SetField(t.field);
            BuildAcceptTable();
            if (t.value != asBuilt)
                SetAcceptTable(t.value);
            const auto restore = [&] {
                RestoreLattice(lattice);
                std::memcpy(RandomTable, table, sizeof table);
                RandomCounter = counter;
                AcceptedFlipCount = 0;
                Painted.clear();
            };
            restore();
            for (int n = 0; n < sweeps * side * side; ++n)
                TrySpinFlip();
            const std::vector<Spin> expected = CopyLattice();
            const std::vector<int32_t> expectedTable(RandomTable, RandomTable + RandomTableSize);
            const uint32_t expectedCounter = RandomCounter;
            const uint64_t expectedAccepted = AcceptedFlipCount;
            const std::vector<PaintCall> expectedPaints = Painted;
            ASSERT_EQ(expectedCounter, counter + static_cast<uint32_t>(3 * sweeps * side * side));

            for (const auto& kernel : kernels) {
                if (!UseSweepKernel(kernel.kernel))
                    continue;   // not on this processor
                const std::string where = "side " + std::to_string(side) + ", " + t.name + ", " + kernel.name;
                restore();
                for (int sweep = 0; sweep < sweeps; ++sweep)
                    Sweep();
                EXPECT_TRUE(CopyLattice() == expected) << where;
                EXPECT_EQ(RandomCounter, expectedCounter) << where;
                EXPECT_EQ(0, std::memcmp(RandomTable, expectedTable.data(), sizeof RandomTable)) << where;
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
}
}  // namespace
