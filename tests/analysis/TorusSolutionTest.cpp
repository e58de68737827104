// The exact values of finite periodic lattices against enumeration of every
// configuration of small ones, published and independently computed values
// of the 250 x 250 lattice, the infinite lattice away from Tc, c = du/dT and
// the low- and high-temperature limits.
#include "ExactSolution.h"
#include "TorusSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace {
// u and c of a rows x columns torus by summing over all 2^N configurations:
// the number of configurations of each energy, then the Boltzmann sums
// taken relative to the ground state.
TorusThermodynamics Enumerate(double temperature, int rows, int columns)
{
    const int n = rows * columns;
    std::map<int, double> configurations;   // E -> how many
    for (uint32_t bits = 0; bits < (uint32_t{1} << n); ++bits) {
        auto spin = [&](int i, int j) { return (bits >> (((i + rows) % rows) * columns + (j + columns) % columns)) & 1u ? 1 : -1; };
        int energy = 0;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                energy -= spin(i, j) * (spin(i + 1, j) + spin(i, j + 1));
        configurations[energy] += 1.0;
    }
    const double k = 1.0 / temperature;
    const int ground = configurations.begin()->first;
    long double z = 0, e1 = 0, e2 = 0;
    for (const auto& [energy, count] : configurations) {
        const long double w = count * std::exp(-k * (energy - ground));
        z += w;
        e1 += w * energy;
        e2 += w * energy * energy;
    }
    const long double mean = e1 / z, variance = e2 / z - mean * mean;
    return {static_cast<double>(mean / n), static_cast<double>(k * k * variance / n)};
}

TEST(TorusSolutionTest, MatchesEnumerationOfSmallTori)
{
    const struct { int rows, columns; } lattices[] = {{3, 3}, {4, 4}, {3, 5}, {5, 3}};
    for (const auto& lattice : lattices)
        for (const double t : {0.8, 1.5, 2.0, CriticalTemperature, 2.4, 3.0, 6.0}) {
            SCOPED_TRACE(std::to_string(lattice.rows) + " x " + std::to_string(lattice.columns) + ", T = " +
                         std::to_string(t));
            const TorusThermodynamics exact = TorusExactValues(t, lattice.rows, lattice.columns);
            const TorusThermodynamics counted = Enumerate(t, lattice.rows, lattice.columns);
            EXPECT_NEAR(exact.energyPerSpin, counted.energyPerSpin, 1e-12);
            EXPECT_NEAR(exact.specificHeatPerSpin, counted.specificHeatPerSpin, 1e-11 * counted.specificHeatPerSpin);
        }
}

// 250 x 250 near Tc: u(2.269) = -1.4172342 and u(2.3) = -1.3429535 as
// published with the audit of the summary; c(2.269) = 2.8612253 and
// c(2.27) = 2.8943678 from Kaufman's formula in 50-digit arithmetic with
// the derivatives taken numerically (and c = du/dT checked there the same
// way). Onsager's values at these temperatures are -1.4151111 and 4.35:
// near Tc the lattice is not infinite.
TEST(TorusSolutionTest, HasTheKnownValuesOfTheProgramsLatticeNearTc)
{
    const int side = ProgramLatticeSide;
    EXPECT_NEAR(TorusExactValues(2.269, side, side).energyPerSpin, -1.4172342, 5e-8);
    EXPECT_NEAR(TorusExactValues(2.3, side, side).energyPerSpin, -1.3429535, 5e-8);
    EXPECT_NEAR(TorusExactValues(2.269, side, side).specificHeatPerSpin, 2.8612253, 5e-8);
    EXPECT_NEAR(TorusExactValues(2.27, side, side).specificHeatPerSpin, 2.8943678, 5e-8);
    EXPECT_GT(std::fabs(TorusExactValues(2.269, side, side).energyPerSpin - OnsagerEnergyPerSpin(2.269)), 1e-3);
}

// Away from Tc the 250 x 250 lattice is the infinite one to ten digits and
// more (for c where Onsager's formula itself keeps its digits: it loses
// them to cancellation below T = 0.5).
TEST(TorusSolutionTest, EqualsTheInfiniteLatticeAwayFromTc)
{
    const int side = ProgramLatticeSide;
    for (const double t : {0.3, 0.5, 0.8, 1.0, 1.5, 2.0, 3.0, 4.0, 10.0, 20.0, 100.0}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const TorusThermodynamics torus = TorusExactValues(t, side, side);
        EXPECT_NEAR(torus.energyPerSpin, OnsagerEnergyPerSpin(t), 1e-12);
        if (t >= 0.5) {
            const double onsager = OnsagerSpecificHeatPerSpin(t);
            EXPECT_NEAR(torus.specificHeatPerSpin, onsager, 1e-10 * onsager);
        }
    }
}

// c = du/dT by a central difference (step 1e-5 T), also across the
// temperatures where the evaluation changes from the expansions to
// Kaufman's product (T = 1 and 10), and on a small lattice.
TEST(TorusSolutionTest, SpecificHeatIsTheDerivativeOfTheEnergy)
{
    const struct { double t; int side; } cases[] = {
        {0.6, 250}, {SeriesBelowTemperature, 250}, {2.0, 250}, {2.269, 250}, {CriticalTemperature, 250},
        {2.3, 250}, {3.0, 250}, {SeriesAboveTemperature, 250}, {30.0, 250}, {0.7, 4}, {2.269, 4}, {30.0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("T = " + std::to_string(c.t) + ", side " + std::to_string(c.side));
        const double h = 1e-5 * c.t;
        const double slope = (TorusExactValues(c.t + h, c.side, c.side).energyPerSpin -
                              TorusExactValues(c.t - h, c.side, c.side).energyPerSpin) /
                             (2.0 * h);
        EXPECT_NEAR(TorusExactValues(c.t, c.side, c.side).specificHeatPerSpin, slope, 1e-6 * slope);
    }
}

// Low T, x = exp(-2 / T): ln Z / N = 2 / T + x^4 + 2 x^6 + ..., so
// c = b^2 (64 x^4 + 288 x^6), b = 1 / T: 1.155e-31 at T = 0.1 (the x^6 term
// is 1e-17 of it). High T: u = -2 tanh b - 4 tanh^3 b ..., c = 2 b^2 ...:
// -2e-10 and 2e-20 at T = 1e10. Every T gives finite numbers, down to the
// smallest double (1 / T infinite) and up to the largest.
TEST(TorusSolutionTest, LowAndHighTemperaturesKeepEveryDigit)
{
    const int side = ProgramLatticeSide;
    for (const double t : {0.05, 0.1, 0.2}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const double b = 1.0 / t, x2 = std::exp(-4.0 * b);
        const double heat = b * b * x2 * x2 * (64.0 + 288.0 * x2);
        EXPECT_NEAR(TorusExactValues(t, side, side).specificHeatPerSpin, heat, 1e-13 * heat);
        EXPECT_NEAR(TorusExactValues(t, side, side).energyPerSpin, -2.0 + 8.0 * x2 * x2, 1e-16);
    }
    EXPECT_NEAR(TorusExactValues(0.1, side, side).specificHeatPerSpin, 1.1551048882e-31, 1e-40);
    EXPECT_NEAR(TorusExactValues(1e10, side, side).energyPerSpin, -2e-10, 1e-25);
    EXPECT_NEAR(TorusExactValues(1e10, side, side).specificHeatPerSpin, 2e-20, 1e-33);
    for (const double t : {5e-324, 1e-300, 1e-3, 1e300, 1.7e308}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const TorusThermodynamics values = TorusExactValues(t, side, side);
        EXPECT_TRUE(std::isfinite(values.energyPerSpin));
        EXPECT_TRUE(std::isfinite(values.specificHeatPerSpin));
        EXPECT_GE(values.specificHeatPerSpin, 0.0);
        EXPECT_LT(values.energyPerSpin, 0.0);   // never -0
    }
}

// Yang's value for |m| where the lattice's finite size cannot show in ten
// digits (T = 2 and below on 250 x 250; the bound gives way near T = 2.1),
// none nearer Tc, at and above it, and none for a lattice too small.
TEST(TorusSolutionTest, SpontaneousMagnetisationOnlyWhereTheLatticeIsLargeEnough)
{
    for (const double t : {0.5, 1.5, 2.0}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        ASSERT_TRUE(TorusSpontaneousMagnetisation(t, ProgramLatticeSide).has_value());
        EXPECT_EQ(*TorusSpontaneousMagnetisation(t, ProgramLatticeSide), *SpontaneousMagnetisation(t));
    }
    EXPECT_EQ(TorusSpontaneousMagnetisation(1e-300, ProgramLatticeSide), 1.0);
    for (const double t : {2.2, 2.269, CriticalTemperature, 2.4, 1e10})
        EXPECT_FALSE(TorusSpontaneousMagnetisation(t, ProgramLatticeSide).has_value()) << "T = " << t;
    EXPECT_FALSE(TorusSpontaneousMagnetisation(2.0, 16).has_value());
}
}  // namespace

// The finite size shows near Tc as it should: a smaller torus has the lower
// energy (more negative than the infinite lattice's, as every torus here),
// and its specific heat peak grows as A0 ln L with Ferdinand and Fisher's
// A0 = (8 / pi) Kc^2, Kc = ln(1 + sqrt 2) / 2: from L = 16 to L = 250 at
// T = 2.269 by A0 ln(250 / 16) = 1.359, to within the O(1 / L)
// corrections.
TEST(TorusSolutionTest, ExactValuesDependOnTheLatticeAsFiniteSizeScalingSays)
{
    constexpr double t = 2.269;
    const TorusThermodynamics small = TorusExactValues(t, 16, 16);
    const TorusThermodynamics large = TorusExactValues(t, 250, 250);
    EXPECT_LT(small.energyPerSpin, large.energyPerSpin - 0.03);
    EXPECT_LT(large.energyPerSpin, OnsagerEnergyPerSpin(t));
    const double kc = 0.5 * std::log(1.0 + std::sqrt(2.0));
    const double a0 = 8.0 / M_PI * kc * kc;
    EXPECT_NEAR(large.specificHeatPerSpin - small.specificHeatPerSpin, a0 * std::log(250.0 / 16.0), 0.01);
    // Far from Tc (xi = 1.4 at T = 3.5) the difference dies off as
    // exp(-L / xi): 1e-5 at L = 16, 1e-10 at L = 32.
    const double u250 = TorusExactValues(3.5, 250, 250).energyPerSpin;
    EXPECT_NEAR(TorusExactValues(3.5, 16, 16).energyPerSpin, u250, 2e-5);
    EXPECT_NEAR(TorusExactValues(3.5, 32, 32).energyPerSpin, u250, 2e-10);
    EXPECT_GT(std::fabs(TorusExactValues(3.5, 16, 16).energyPerSpin - u250), 1e-6);
}
