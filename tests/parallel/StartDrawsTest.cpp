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
        {5, 0}, {5, 3}, {17, 1}, {64, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("side " + std::to_string(c.side) + ", sweeps " + std::to_string(c.sweeps));
        ResetSimulationState();
        SetLatticeSide(c.side);
        std::vector<uint32_t> counters;
        std::vector<uint64_t> lattices;
        for (long start = 1; start <= starts; ++start) {
            counters.push_back(RandomCounter);
            MakeStart(c.sweeps);
            lattices.push_back(LatticeFingerprint());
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
            EXPECT_EQ(RandomCounter, counters[start]);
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
}  // namespace
