// What the model says at a point of it, apart from any run: exact values
// of its own lattice and only at zero field, the stuck rule where it
// applies, and the floor under the slowest tau for heat-bath updates only.
#include "ExactSolution.h"
#include "ModelFacts.h"
#include "RelaxationTime.h"
#include "TorusSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
ModelPoint Point(int side, double temperature, double field = 0.0, UpdateRule update = UpdateRule::HeatBath)
{
    ModelPoint point;
    point.side = side;
    point.temperature = temperature;
    point.field = field;
    point.update = update;
    return point;
}

TEST(ModelFactsTest, TheWindowsModelIsTheDefault)
{
    const ModelPoint window = WindowModelAt(2.4);
    EXPECT_EQ(window.side, 250);
    EXPECT_EQ(window.temperature, 2.4);
    EXPECT_EQ(window.field, 0.0);
    EXPECT_EQ(window.update, UpdateRule::HeatBath);
    EXPECT_EQ(window.Sites(), 62500);
}

// At zero field the exact values are those of the point's own torus; in a
// field there are none.
TEST(ModelFactsTest, ExactValuesOfTheLatticeAtZeroFieldOnly)
{
    for (const int side : {16, 64, 250}) {
        for (const double t : {1.5, 2.0, 2.269, 3.0}) {
            SCOPED_TRACE("L = " + std::to_string(side) + ", T = " + std::to_string(t));
            const TorusThermodynamics torus = TorusExactValues(t, side, side);
            EXPECT_EQ(ExactEnergy(Point(side, t)), torus.energyPerSpin);
            EXPECT_EQ(ExactSpecificHeat(Point(side, t)), torus.specificHeatPerSpin);
            EXPECT_EQ(ExactAbsMagnetisation(Point(side, t)), TorusSpontaneousMagnetisation(t, side));
            // The update rule changes nothing of the equilibrium.
            EXPECT_EQ(ExactEnergy(Point(side, t, 0.0, UpdateRule::Wolff)), torus.energyPerSpin);
            for (const double field : {0.1, -0.5}) {
                EXPECT_FALSE(ExactEnergy(Point(side, t, field)).has_value());
                EXPECT_FALSE(ExactSpecificHeat(Point(side, t, field)).has_value());
                EXPECT_FALSE(ExactAbsMagnetisation(Point(side, t, field)).has_value());
            }
        }
    }
    EXPECT_NE(ExactEnergy(Point(16, 2.269)), ExactEnergy(Point(250, 2.269)));
    EXPECT_TRUE(ExactAbsMagnetisation(Point(250, 1.5)).has_value());
    EXPECT_FALSE(ExactAbsMagnetisation(Point(16, 2.0)).has_value());   // too small for Yang's value there
}

// A chain is judged stuck below half Yang's value only below Tc, at zero
// field and where the lattice spans ten correlation lengths.
TEST(ModelFactsTest, StuckOnlyWhereTheLatticeIsManyCorrelationLengthsAcross)
{
    const struct {
        ModelPoint point;
        bool judged;
    } cases[] = {
        {Point(250, 2.0), true},   {Point(250, 1.0), true},  {Point(250, 2.25), false},
        {Point(250, 2.5), false},  {Point(16, 2.0), false},  {Point(16, 1.0), true},
        {Point(250, 2.0, 0.1), false}, {Point(250, 2.0, 0.0, UpdateRule::SwendsenWang), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("L = " + std::to_string(c.point.side) + ", T = " + std::to_string(c.point.temperature) +
                     ", H = " + std::to_string(c.point.field));
        const std::optional<double> below = StuckMagnetisationBelow(c.point);
        ASSERT_EQ(below.has_value(), c.judged);
        EXPECT_EQ(c.judged, c.point.side > StuckCorrelationLengths * CorrelationLength(c.point.temperature) &&
                                c.point.field == 0.0 && c.point.temperature < CriticalTemperature);
        if (below) {
            EXPECT_EQ(*below, StuckFractionOfYang * *SpontaneousMagnetisation(c.point.temperature));
        }
    }
}

// Critical slowing down of heat-bath updates on the point's own lattice
// (a quarter of the side caps the correlation length near Tc); no floor
// for cluster updates.
TEST(ModelFactsTest, SlowestTauFloorForHeatBathUpdatesOnItsLattice)
{
    for (const int side : {16, 250, 1024})
        for (const double t : {2.0, CriticalTemperature, 2.4}) {
            SCOPED_TRACE("L = " + std::to_string(side) + ", T = " + std::to_string(t));
            EXPECT_EQ(SlowestTauFloor(Point(side, t)), ExpectedSlowestTau(t, side));
            EXPECT_EQ(SlowestTauFloor(Point(side, t, 0.2)), ExpectedSlowestTau(t, side));
            EXPECT_EQ(SlowestTauFloor(Point(side, t, 0.0, UpdateRule::Wolff)), 0.0);
            EXPECT_EQ(SlowestTauFloor(Point(side, t, 0.0, UpdateRule::SwendsenWang)), 0.0);
        }
    EXPECT_LT(SlowestTauFloor(Point(16, CriticalTemperature)), 50.0);      // 2 * 4^2.1665 = 40.3
    EXPECT_GT(SlowestTauFloor(Point(250, CriticalTemperature)), 15000.0);  // 2 * 62.5^2.1665 = 15553
}
// Every exact value given is a finite number, for every side and every
// temperature the command line takes; a lattice too small for the series
// far from Tc gets none there rather than digits that cancellation left.
TEST(ModelFactsTest, EveryExactValueGivenIsANumber)
{
    for (const int side : {MinLatticeSide, 5, 16, SeriesSmallestSide - 1, SeriesSmallestSide, 250, MaxLatticeSide})
        for (const double t : {1e-150, 1e-10, 0.003, 0.5, 1.0, 2.0, CriticalTemperature, 10.0, 1e6, 1e100, 1e300}) {
            SCOPED_TRACE("L = " + std::to_string(side) + ", T = " + std::to_string(t));
            const ModelPoint point = Point(side, t);
            for (const std::optional<double> value :
                 {ExactEnergy(point), ExactSpecificHeat(point), ExactAbsMagnetisation(point)})
                if (value) {
                    EXPECT_TRUE(std::isfinite(*value)) << *value;
                }
            if (const std::optional<double> c = ExactSpecificHeat(point)) {
                EXPECT_GE(*c, 0.0);
            }
            const bool kept = side >= SeriesSmallestSide || (t >= SeriesBelowTemperature && t <= SeriesAboveTemperature);
            EXPECT_EQ(ExactEnergy(point).has_value(), kept);
            EXPECT_EQ(ExactSpecificHeat(point).has_value(), kept);
            EXPECT_TRUE(std::isfinite(SlowestTauFloor(point)));
        }
}
}  // namespace
