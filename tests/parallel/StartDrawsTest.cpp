// Where each Start of ising-batch begins in the random stream, checked
// against Starts run one after another, and each Start run on its own from
// that point against the same Start in the sequence.
#include "StartDraws.h"

#include "LatticeFingerprint.h"
#include "RandomStream.h"
#include "RunControl.h"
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

TEST_F(StartDrawsTest, MatchesStartsRunOneAfterAnother)
{
    constexpr long starts = 4;
    for (const long sweeps : {0L, 1L, 3L}) {
        SCOPED_TRACE("sweeps " + std::to_string(sweeps));
        ResetSimulationState();
        std::vector<uint32_t> counters;
        std::vector<uint64_t> lattices;
        for (long start = 1; start <= starts; ++start) {
            counters.push_back(RandomCounter);
            MakeStart(sweeps);
            lattices.push_back(LatticeFingerprint());
        }
        counters.push_back(RandomCounter);
        for (long start = 1; start <= starts + 1; ++start)
            EXPECT_EQ(DrawCounterAtStart(start, sweeps), counters[start - 1]) << "start " << start;

        // Each Start alone, last first, from nothing but its counter.
        for (long start = starts; start >= 1; --start) {
            SCOPED_TRACE("start " + std::to_string(start) + " alone");
            ResetSimulationState();
            RandomCounter = DrawCounterAtStart(start, sweeps);
            MakeStart(sweeps);
            EXPECT_EQ(LatticeFingerprint(), lattices[start - 1]);
            EXPECT_EQ(RandomCounter, counters[start]);
        }
        // Distinct Starts give distinct lattices, or the check above is empty.
        EXPECT_NE(lattices[0], lattices[1]);
    }
}
}  // namespace
