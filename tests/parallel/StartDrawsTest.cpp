// Where each Start of ising-batch begins in the random stream, checked
// against Starts run one after another, and each Start run on its own from
// that point against the same Start in the sequence.
#include "StartDraws.h"

#include "LatticeFingerprint.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "StartDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// One Start of sweeps sweeps, as ising-batch makes it.
void MakeStart(long sweeps)
{
    SetWindowOperations({StartDriverPump, nullptr, nullptr});
    DriveStart(sweeps, [](long) { return true; });
}

class StartDrawsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

TEST_F(StartDrawsTest, KnownCounts)
{
    EXPECT_EQ(DrawsPerStart(0), 62500u);        // the start configuration alone
    EXPECT_EQ(DrawsPerStart(1), 250000u);       // the counter after the first sweep
    EXPECT_EQ(DrawCounterAtStart(1, 1000), 0u); // the first Start begins at program start
    // The full run of CI: (62500 + 500000 * 187500) mod 2^32.
    EXPECT_EQ(DrawCounterAtStart(2, 500000), 3555749284u);
    // 999 Starts of 500000 sweeps, 999 * 93750062500 mod 2^32 in exact integers.
    EXPECT_EQ(DrawCounterAtStart(1000, 500000), 255580924u);
}

// At the window's side and at others set before the Starts, odd and even.
TEST_F(StartDrawsTest, MatchesStartsRunOneAfterAnother)
{
    constexpr long starts = 4;
    const struct { int side; long sweeps; } cases[] = {
        {DefaultLatticeSide, 0}, {DefaultLatticeSide, 1}, {DefaultLatticeSide, 3},
        {5, 0}, {5, 3}, {17, 1}, {16, 2}, {64, 3}, {128, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("side " + std::to_string(c.side) + ", sweeps " + std::to_string(c.sweeps));
        ResetSimulationState();
        SetLatticeSide(c.side);
        // One after another, each Start from where the one before left the
        // counter; away from the window's side one draw on when the Start
        // made an even number of them, so that the spacing is odd.
        std::vector<uint32_t> counters;
        std::vector<uint32_t> ends;
        std::vector<uint64_t> lattices;
        for (long start = 1; start <= starts; ++start) {
            counters.push_back(RandomCounter);
            MakeStart(c.sweeps);
            ends.push_back(RandomCounter);
            lattices.push_back(LatticeFingerprint());
            if (c.side != DefaultLatticeSide && (RandomCounter - counters.back()) % 2 == 0)
                ++RandomCounter;
        }
        counters.push_back(RandomCounter);
        for (long start = 1; start <= starts + 1; ++start)
            EXPECT_EQ(DrawCounterAtStart(start, c.sweeps), counters[start - 1]) << "start " << start;

        // Each Start alone, last first, from nothing but its counter.
        for (long start = starts; start >= 1; --start) {
            SCOPED_TRACE("start " + std::to_string(start) + " alone");
            ResetSimulationState();
            SetLatticeSide(c.side);
            RandomCounter = DrawCounterAtStart(start, c.sweeps);
            MakeStart(c.sweeps);
            EXPECT_EQ(LatticeFingerprint(), lattices[start - 1]);
            EXPECT_EQ(RandomCounter, ends[start - 1]);
        }
        // Distinct Starts give distinct lattices, or the check above is empty.
        EXPECT_NE(lattices[0], lattices[1]);
    }
}

// The first Start that begins where an earlier one began, modulo the table
// size, found by trying every Start in turn.
long FirstRepeatedStart(long sweeps)
{
    std::vector<bool> seen(RandomTableSize, false);
    for (long start = 1;; ++start) {
        const uint32_t position = DrawCounterAtStart(start, sweeps) & RandomIndexMask;
        if (seen[position])
            return start;
        seen[position] = true;
    }
}

TEST_F(StartDrawsTest, DistinctStartsIsWhereTheStartsBeginToRepeat)
{
    EXPECT_EQ(MostDistinctStarts, 4096);   // 16384 / gcd(62500, 187500, 16384) = 16384 / 4
    // sweeps and the period 4096 / gcd(1 + 3 sweeps, 4096), worked by hand.
    const long known[][2] = {{0, 4096}, {2, 4096}, {1000, 4096}, {1, 1024}, {5, 256},
                             {85, 16},  {341, 4},  {1365, 1},    {5461, 1}, {500000, 4096}};
    for (const auto& [sweeps, period] : known) {
        SCOPED_TRACE("sweeps " + std::to_string(sweeps));
        EXPECT_EQ(DistinctStarts(sweeps), period);
        EXPECT_EQ(FirstRepeatedStart(sweeps), period + 1);   // and the first repeat is of Start 1
    }
}

// A Start that begins where an earlier one began is that Start again, and
// one that does not is another.
TEST_F(StartDrawsTest, StartsAPeriodApartAreTheSame)
{
    constexpr long sweeps = 5;   // 256 different Starts
    auto lattice = [](long start) {
        ResetSimulationState();
        RandomCounter = DrawCounterAtStart(start, sweeps);
        MakeStart(sweeps);
        return LatticeFingerprint();
    };
    const long period = DistinctStarts(sweeps);
    EXPECT_EQ(lattice(1 + period), lattice(1));
    EXPECT_EQ(lattice(3 + 2 * period), lattice(3));
    EXPECT_NE(lattice(1 + period / 2), lattice(1));
    EXPECT_NE(lattice(period), lattice(1));
}
// Away from the window's side the spacing is odd, so every side, a power
// of two in it or not, gives the whole table of different Starts: at least
// what the window's side gives for an even --sweeps. The window's side
// keeps its own spacing, and so its Starts, bit for bit.
TEST_F(StartDrawsTest, EverySideGivesAsManyDifferentStartsAsTheWindowsSide)
{
    const int sides[] = {16, 32, 64, 128, 256, 512, 1024, 12, 17};
    const long sweepsCases[] = {0, 2, 1000, 1365, 500000};
    for (const int side : sides)
        for (const long sweeps : sweepsCases) {
            SCOPED_TRACE("side " + std::to_string(side) + ", sweeps " + std::to_string(sweeps));
            EXPECT_GE(DistinctStarts(sweeps, side), DistinctStarts(2, DefaultLatticeSide));
            EXPECT_GE(StartSpacing(sweeps, side), DrawsPerStart(sweeps, side));   // no overlap
            EXPECT_LE(StartSpacing(sweeps, side) - DrawsPerStart(sweeps, side), 1u);
        }
    for (const long sweeps : sweepsCases) {
        SCOPED_TRACE("window's side, sweeps " + std::to_string(sweeps));
        EXPECT_EQ(StartSpacing(sweeps, DefaultLatticeSide), DrawsPerStart(sweeps, DefaultLatticeSide));
        for (long start = 1; start <= 5; ++start)
            EXPECT_EQ(DrawCounterAtStart(start, sweeps, DefaultLatticeSide),
                      DrawsPerStart(sweeps, DefaultLatticeSide) * static_cast<uint32_t>(start - 1))
                << "start " << start;
    }
}

// On real lattices at 128 (one different Start before) two Starts differ,
// and Start k + DistinctStarts repeats Start k.
TEST_F(StartDrawsTest, StartsAtAPowerOfTwoSideDifferAndRepeatAPeriodApart)
{
    constexpr int side = 128;
    constexpr long sweeps = 2;
    auto lattice = [](long start) {
        ResetSimulationState();
        SetLatticeSide(side);
        RandomCounter = DrawCounterAtStart(start, sweeps);
        MakeStart(sweeps);
        return LatticeFingerprint();
    };
    const long period = DistinctStarts(sweeps, side);
    ASSERT_GE(period, MostDistinctStarts);
    EXPECT_NE(lattice(2), lattice(1));
    EXPECT_NE(lattice(3), lattice(2));
    EXPECT_EQ(lattice(1 + period), lattice(1));
    EXPECT_EQ(lattice(2 + period), lattice(2));
}
}  // namespace
