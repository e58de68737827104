// The Starts' reweighted grids pooled as the --reweight table and the
// --critical curves take them, from chains made up to known values.
#include "CriticalRun.h"
#include "ReweightTable.h"
#include "RunSettings.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// The fixture puts the simulation back to its reset state before each test. The chains come from
// MadeUpStart and no sweep is run, so the expected means, errors and sample counts follow by hand
// from a base, an error and the index of a grid point.
class ReweightTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
};

// A Start of count kept sweeps whose grid has value base + k at point k for
// every observable, errors error, and effective samples effective.
ChainResult MadeUpStart(const std::vector<double>& grid, double base, double error, double effective, size_t count)
{
    ChainResult chain;
    // Set for the energy alone, yet the pool's far mark depends on it: three Starts of 1000 stand
    // for 3000 kept sweeps.
    chain.observables[static_cast<int>(SummaryObservable::Energy)].count = count;
    for (size_t k = 0; k < grid.size(); ++k) {
        ReweightedPoint p;
        p.temperature = grid[k];
        const double v = base + static_cast<double>(k);
        // The chained assignment gives the five observables the same pair, so a single expected
        // mean and error serve the loops over observables below.
        p.energy = p.specificHeat = p.absMagnetisation = p.susceptibility = p.binderCumulant = {v, error};
        p.effectiveSamples = effective;
        chain.reweighted.push_back(p);
    }
    return chain;
}

TEST_F(ReweightTableTest, StartsPoolAsTheSummaryPoolsItsMeans)
{
    const std::vector<double> grid = {2.2, 2.25, 2.3};
    // At grid point 0 the mean is (1 + 2 + 4.5) / 3 = 2.5, the error sqrt(0.09 + 0.16 + 0) / 3 =
    // 0.1667 and the effective samples 960. The third Start has error 0 and still counts fully in
    // the mean.
    const struct {
        double base, error, effective;
    } starts[] = {{1.0, 0.3, 900.0}, {2.0, 0.4, 50.0}, {4.5, 0.0, 10.0}};
    std::vector<ChainResult> chains;
    for (const auto& s : starts)
        chains.push_back(MadeUpStart(grid, s.base, s.error, s.effective, 1000));
    ASSERT_TRUE(SameGrid(chains));
    const std::vector<PooledReweight> pooled = PoolReweighted(chains);
    ASSERT_EQ(pooled.size(), grid.size());
    for (size_t k = 0; k < grid.size(); ++k) {
        SCOPED_TRACE("grid point " + std::to_string(k));
        EXPECT_EQ(pooled[k].temperature, grid[k]);
        double mean = 0.0, squares = 0.0, effective = 0.0;
        for (const auto& s : starts) {
            // Starts weigh the same whatever their effective samples: the one with 10 counts as
            // much as the one with 900.
            mean += (s.base + static_cast<double>(k)) / 3.0;
            squares += s.error * s.error;
            effective += s.effective;
        }
        for (int o = 0; o < ReweightedObservableCount; ++o) {
            SCOPED_TRACE(ReweightedObservableName(static_cast<ReweightedObservable>(o)));
            // Compared within a few units in the last place, since the pool may add the terms in
            // another order than this loop.
            EXPECT_DOUBLE_EQ(pooled[k].values[o].value, mean);
            EXPECT_DOUBLE_EQ(pooled[k].values[o].error, std::sqrt(squares) / 3.0);
        }
        EXPECT_DOUBLE_EQ(pooled[k].effectiveSamples, effective);
        // Far means fewer effective samples than a tenth of the kept sweeps, here 960 against 300.
        EXPECT_EQ(pooled[k].far, effective < 0.1 * 3000.0);
    }
    // Far: 960 of 3000 is near; the same Starts with 100000 sweeps each are far.
    EXPECT_FALSE(pooled[0].far);
    // With the count alone raised, the limit goes from 300 to 30000 while the effective samples
    // stay at 960, so the mark must turn.
    for (ChainResult& chain : chains)
        chain.observables[static_cast<int>(SummaryObservable::Energy)].count = 100000;
    EXPECT_TRUE(PoolReweighted(chains)[0].far);
}

TEST_F(ReweightTableTest, GridsThatDifferAreNotOne)
{
    const std::vector<double> grid = {2.2, 2.3};
    const struct {
        const char* what;
        std::vector<ChainResult> chains;
        // No chains, or a chain without a grid, must give false and not pass for want of anything
        // to compare. Temperatures are compared exactly: a step to the next double is already
        // another grid.
        bool same;
    } cases[] = {
        {"alike", {MadeUpStart(grid, 0, 0, 1, 1), MadeUpStart(grid, 1, 0, 1, 1)}, true},
        {"none", {}, false},
        {"no grid", {ChainResult{}}, false},
        {"one shorter", {MadeUpStart(grid, 0, 0, 1, 1), MadeUpStart({2.2}, 1, 0, 1, 1)}, false},
        {"one moved", {MadeUpStart(grid, 0, 0, 1, 1), MadeUpStart({2.2, std::nextafter(2.3, 3.0)}, 1, 0, 1, 1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameGrid(c.chains), c.same);
    }
}

// The table: a line per temperature and observable, the torus's energy and
// specific heat beside, far noted.
TEST_F(ReweightTableTest, TableHasEveryTemperatureAndObservable)
{
    const std::vector<double> grid = {2.2, 2.3};
    // Ten effective samples of 1000 sweeps are below the limit of 100, so each row ends in far.
    const std::vector<ChainResult> chains = {MadeUpStart(grid, 1.0, 0.5, 10.0, 1000)};
    ModelPoint point{16, 2.25, 0.0, UpdateRule::Wolff};
    const std::string table = FormatReweightCsv(chains, point);
    std::vector<std::string> expected = {"temperature,observable,mean,error,exact,effective_samples,note"};
    const char* names[] = {"energy", "specific_heat", "abs_magnetisation", "susceptibility", "binder_cumulant"};
    for (size_t k = 0; k < grid.size(); ++k)
        for (int o = 0; o < ReweightedObservableCount; ++o) {
            // The run's own temperature, 2.25, is not on the grid; an exact value has to be taken
            // at the temperature of its row.
            ModelPoint at = point;
            at.temperature = grid[k];
            // Susceptibility and Binder cumulant get no exact value, and a function that returns
            // none leaves the field empty too, with its commas kept.
            const std::optional<double> exact = o == 0 ? ExactEnergy(at) : o == 1 ? ExactSpecificHeat(at)
                                                       : o == 2 ? ExactAbsMagnetisation(at) : std::nullopt;
            char number[64];
            std::string exactText;
            if (exact) {
                std::snprintf(number, sizeof number, "%.10g", *exact);
                exactText = number;
            }
            std::snprintf(number, sizeof number, "%.10g", 1.0 + static_cast<double>(k));
            expected.push_back(ShortestDecimal(grid[k]) + "," + names[o] + "," + number + ",0.5," + exactText +
                               ",10.0,far");
        }
    std::string text;
    for (const std::string& line : expected)
        text += line + "\n";
    EXPECT_EQ(table, text);
    // The expected rows use the same exact functions as the table, so both could be empty and
    // still agree; this makes sure that there is a value to show.
    EXPECT_TRUE(ExactEnergy({16, 2.2, 0.0, UpdateRule::Wolff}).has_value());
}

// The curves: each size's mean over its Starts and their spread over
// sqrt(Starts), sizes ascending whatever the plan's order.
TEST_F(ReweightTableTest, CurvesTakeTheSpreadOfTheStarts)
{
    const std::vector<double> grid = {2.2, 2.3};
    CriticalSizes sizes;
    sizes.grid = grid;
    sizes.sides = {8, 16};
    // The Starts' own error of 0.1 must not show in the curves. For size 16 the bases 5, 5, 8 have
    // mean 6 and squared deviations 1 + 1 + 4 = 6; over n - 1 = 2 that is 3, hence the spread
    // sqrt(3).
    sizes.chains = {{MadeUpStart(grid, 1.0, 0.1, 1000, 1000), MadeUpStart(grid, 3.0, 0.1, 1000, 1000)},
                    {MadeUpStart(grid, 5.0, 0.1, 1000, 1000), MadeUpStart(grid, 5.0, 0.1, 1000, 1000),
                     MadeUpStart(grid, 8.0, 0.1, 1000, 1000)}};
    const std::string curves = FormatCriticalCurves(sizes);
    // Size 8: mean 2, spread sqrt(2) over sqrt(2) = 1; size 16: mean 6,
    // spread sqrt(3) over sqrt(3) = 1.
    const std::string expected =
        "size,temperature,binder,binder_error,susceptibility,susceptibility_error,abs_magnetisation,"
        "abs_magnetisation_error,far\n"
        "8,2.2,2,1,2,1,2,1,\n"
        "8,2.3,3,1,3,1,3,1,\n"
        "16,2.2,6,1,6,1,6,1,\n"
        "16,2.3,7,1,7,1,7,1,\n";
    EXPECT_EQ(curves, expected);
    const CriticalInput input = CriticalInputOf(sizes);
    ASSERT_EQ(input.sizes.size(), 2u);
    EXPECT_EQ(input.sizes[1].side, 16);
    EXPECT_EQ(input.sizes[1].binder.size(), 3u);
    // The input keeps the Starts apart, by Start and then grid point: the third Start has base 8,
    // so point 1 holds 8 + 1 = 9.
    EXPECT_EQ(input.sizes[1].binder[2][1], 9.0);
}
}  // namespace
