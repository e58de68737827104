// The equilibration cut never goes past its latest candidate, half the
// series, which a start that has not settled by then reaches; short series
// are not cut.
#include "EquilibrationCut.h"
#include "SeriesGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
ChainSeries Relaxing(size_t n, double settledAt, uint64_t seed)
{
    const std::vector<double> noise = AutoRegressive(n, 0.5, seed);
    ChainSeries series;
    for (size_t i = 0; i < n; ++i) {
        const double left = std::max(0.0, 1.0 - static_cast<double>(i) / settledAt);   // falls off linearly
        series.Add(-1.2 + 0.6 * left + 0.01 * noise[i], 0.05 + 0.01 * noise[(i * 3) % n], 1000.0);
    }
    return series;
}

TEST(EquilibrationCutTest, TheCutIsAtMostHalfTheSeries)
{
    EXPECT_EQ(LargestEquilibrationCut(39), 0u);
    EXPECT_EQ(LargestEquilibrationCut(40), 20u);
    EXPECT_EQ(LargestEquilibrationCut(1001), 500u);
    for (const size_t n : {10, 39, 40, 41, 400, 2001}) {
        SCOPED_TRACE(std::to_string(n) + " sweeps");
        // Settled at a tenth and never: the first cut early, the second at
        // the last candidate, half the series.
        const size_t early = ChooseEquilibrationCut(Relaxing(n, 0.1 * static_cast<double>(n), 3));
        const size_t never = ChooseEquilibrationCut(Relaxing(n, 10.0 * static_cast<double>(n), 4));
        EXPECT_LE(early, LargestEquilibrationCut(n));
        EXPECT_EQ(never, LargestEquilibrationCut(n));
        if (n >= 40) {
            EXPECT_GT(early, 0u);
            EXPECT_LT(early, LargestEquilibrationCut(n));
        }
    }
}
// The energy's cut serves every observable: |m| still relaxing slowly
// (or a stretch where it happens to forget fast) does not move it; an
// energy that settles later does.
TEST(EquilibrationCutTest, TheEnergyAloneChoosesTheCut)
{
    constexpr size_t n = 20000;
    const struct { double energySettled; size_t atLeast, atMost; } cases[] = {
        {1000.0, 500, 2500}, {6000.0, 5000, 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("energy settled at " + std::to_string(c.energySettled));
        ChainSeries series = Relaxing(n, c.energySettled, 5);
        for (size_t i = 0; i < n; ++i)   // |m| from 0.5 down to 0.05 over 80 % of the series
            series.magnetisation[i] += 0.45 * std::max(0.0, 1.0 - static_cast<double>(i) / (0.8 * n));
        const size_t cut = ChooseEquilibrationCut(series);
        EXPECT_GE(cut, c.atLeast);
        EXPECT_LE(cut, c.atMost);
    }
}
}  // namespace
