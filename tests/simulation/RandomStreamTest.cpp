// The random stream against known answers and against the reference model.
#include "RandomStream.h"
#include "ReferenceModel.h"
#include "RunControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
class RandomStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
};

// Park-Miller successors of 2593: 2593 * 16807 = 43580551 and
// 43580551 * 16807 mod (2^31 - 1) = 166397030, worked by hand; the draws are
// the stream's first five after that seeding, as published with the design.
TEST_F(RandomStreamTest, SeedingAndFirstDrawsGiveKnownValues)
{
    SeedRandomTable(2593);
    EXPECT_EQ(RandomTable[0], 43580551);
    EXPECT_EQ(RandomTable[1], 166397030);
    const int32_t expected[] = {1410465904, 119687804, 1223888154, 683885211, 1330009053};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(NextRandom(), expected[n]) << "draw " << n + 1;
    EXPECT_EQ(RandomCounter, 5u);
}

TEST_F(RandomStreamTest, SeedingRewritesTableButKeepsCounter)
{
    SeedRandomTable(2593);
    for (int n = 0; n < 1000; ++n)
        NextRandom();
    SeedRandomTable(2593);
    EXPECT_EQ(RandomCounter, 1000u);
    EXPECT_EQ(RandomTable[0], 43580551);
}

TEST_F(RandomStreamTest, MatchesFmodTranscriptionOverManyDraws)
{
    auto reference = std::make_unique<ReferenceModel>();
    reference->Seed(2593);
    SeedRandomTable(2593);
    ASSERT_EQ(0, std::memcmp(RandomTable, reference->table, sizeof RandomTable));
    for (int n = 1; n <= 200000; ++n) {
        const int32_t r = NextRandom();
        ASSERT_EQ(r, reference->Next()) << "draw " << n;
        ASSERT_GE(r, 0) << "draw " << n;
    }
}

// Only the low 14 bits of the counter select entries and 2^32 is a multiple
// of 16384, so a counter about to wrap must give the same draws as a small
// counter with the same low bits and the same table.
TEST_F(RandomStreamTest, CounterWrapsAt2To32WithoutChangingStream)
{
    const uint32_t nearWrap = 0xFFFFFFFFu - 100u;
    const uint32_t small = nearWrap & RandomIndexMask;
    SeedRandomTable(2593);
    int32_t table[RandomTableSize];
    std::memcpy(table, RandomTable, sizeof table);

    RandomCounter = small;
    int32_t expected[300];
    for (int32_t& r : expected)
        r = NextRandom();

    std::memcpy(RandomTable, table, sizeof table);
    RandomCounter = nearWrap;
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(NextRandom(), expected[n]) << "draw " << n << " across the wrap";
    EXPECT_EQ(RandomCounter, nearWrap + 300u);   // wrapped modulo 2^32
    EXPECT_LT(RandomCounter, 300u);
}
// Block draws against single draws, from counters placed so that the runs
// meet every boundary: the table's end for the written entry and for each
// tap, the counter's wrap at 2^32, and lengths around the shortest tap.
TEST_F(RandomStreamTest, BlockDrawsEqualSingleDraws)
{
    const struct { uint32_t counter; int count; } cases[] = {
        {0, 0}, {0, 1}, {0, 470}, {0, 471}, {0, 472}, {0, 6144}, {0, 40000},
        {16383 - 7, 100}, {471 - 3, 50}, {1586 - 9, 500}, {6988 - 1, 30}, {9689 + 2, 1000},
        {0xFFFFFFFFu - 50u, 6144}, {0xFFFFFFFFu, 3}, {123456789u, 16384 + 5},
    };
    for (const auto& c : cases) {
        SeedRandomTable(2593);
        for (int n = 0; n < 20000; ++n)   // a table that is no longer the seeded one
            NextRandom();
        int32_t table[RandomTableSize];
        std::memcpy(table, RandomTable, sizeof table);

        RandomCounter = c.counter;
        std::vector<int32_t> expected(static_cast<size_t>(c.count));
        for (int32_t& r : expected)
            r = NextRandom();
        int32_t expectedTable[RandomTableSize];
        std::memcpy(expectedTable, RandomTable, sizeof expectedTable);
        const uint32_t expectedCounter = RandomCounter;

        std::memcpy(RandomTable, table, sizeof table);
        RandomCounter = c.counter;
        std::vector<int32_t> block(static_cast<size_t>(c.count) + 1, -1);
        NextRandomBlock(block.data(), c.count);
        EXPECT_EQ(block.back(), -1) << "wrote past the end; counter " << c.counter << ", count " << c.count;
        block.pop_back();
        EXPECT_EQ(block, expected) << "counter " << c.counter << ", count " << c.count;
        EXPECT_EQ(RandomCounter, expectedCounter) << "counter " << c.counter << ", count " << c.count;
        EXPECT_EQ(0, std::memcmp(RandomTable, expectedTable, sizeof expectedTable))
            << "counter " << c.counter << ", count " << c.count;
    }
}
}  // namespace
