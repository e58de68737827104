// The exact infinite-lattice values against published numbers, exact
// identities and the low- and high-temperature expansions.
#include "ExactSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
constexpr double Pi = 3.14159265358979323846;

// Abramowitz & Stegun, Table 17.1 (K(m) and E(m) of the parameter m = k^2,
// 15 decimals), at m = 0.1, 0.5 and 0.9.
TEST(ExactSolutionTest, EllipticIntegralsMatchAbramowitzStegunTable)
{
    const struct { double m, first, second; } table[] = {
        {0.1, 1.612441348720219, 1.530757636897763},
        {0.5, 1.854074677301372, 1.350643881047676},
        {0.9, 2.578092113348173, 1.104774732704073},
    };
    for (const auto& row : table) {
        SCOPED_TRACE("m = " + std::to_string(row.m));
        const EllipticIntegrals e = CompleteEllipticIntegrals(std::sqrt(row.m));
        EXPECT_NEAR(e.first, row.first, 2e-15);
        EXPECT_NEAR(e.second, row.second, 2e-15);
        const EllipticIntegrals c = CompleteEllipticIntegralsOfComplement(std::sqrt(1.0 - row.m));
        EXPECT_NEAR(c.first, row.first, 2e-15);
        EXPECT_NEAR(c.second, row.second, 2e-15);
    }
    // k = 0: both pi / 2; k = 1: K infinite, E = 1.
    EXPECT_DOUBLE_EQ(CompleteEllipticIntegrals(0.0).first, Pi / 2);
    EXPECT_DOUBLE_EQ(CompleteEllipticIntegrals(0.0).second, Pi / 2);
    EXPECT_TRUE(std::isinf(CompleteEllipticIntegrals(1.0).first));
    EXPECT_EQ(CompleteEllipticIntegrals(1.0).second, 1.0);
}

// K(1/sqrt 2) = Gamma(1/4)^2 / (4 sqrt pi) (the lemniscatic case),
// Legendre's relation E K' + E' K - K K' = pi / 2 for moduli from small to
// within 1e-12 of 1, and K ~ ln(4 / k') as k' -> 0 (A&S chapter 17).
TEST(ExactSolutionTest, EllipticIntegralsSatisfyExactIdentities)
{
    EXPECT_NEAR(CompleteEllipticIntegrals(std::sqrt(0.5)).first,
                std::tgamma(0.25) * std::tgamma(0.25) / (4.0 * std::sqrt(Pi)), 1e-14);
    for (const double kComplement : {1e-12, 1e-6, 0.01, 0.3, 0.6, 0.9, 0.999}) {
        SCOPED_TRACE("k' = " + std::to_string(kComplement));
        const double k = std::sqrt((1.0 - kComplement) * (1.0 + kComplement));
        const EllipticIntegrals e = CompleteEllipticIntegralsOfComplement(kComplement);
        const EllipticIntegrals complementary = CompleteEllipticIntegrals(kComplement);
        EXPECT_NEAR(e.second * complementary.first + complementary.second * e.first - e.first * complementary.first,
                    Pi / 2, 1e-13);
        if (kComplement > 1e-3) {
            EXPECT_NEAR(CompleteEllipticIntegrals(k).first, e.first, 1e-12);   // k from k' loses digits
        }
    }
    // Next term of the expansion: (k'^2 / 4)(ln(4 / k') - 1), far below 1e-13.
    EXPECT_NEAR(CompleteEllipticIntegralsOfComplement(1e-9).first, std::log(4e9), 1e-13);
}

TEST(ExactSolutionTest, CriticalTemperatureIsTwoOverLogOfOnePlusRootTwo)
{
    EXPECT_DOUBLE_EQ(CriticalTemperature, 2.0 / std::log(1.0 + std::sqrt(2.0)));
}

// u(2.4) = -1.2039745 as published for the exact solution (the value the
// README quotes); u(Tc) = -sqrt 2 exactly, and u is continuous through Tc.
TEST(ExactSolutionTest, EnergyHasPublishedValues)
{
    EXPECT_NEAR(OnsagerEnergyPerSpin(2.4), -1.2039745, 5e-8);
    EXPECT_NEAR(OnsagerEnergyPerSpin(CriticalTemperature), -std::sqrt(2.0), 1e-14);
    // The slope c diverges only logarithmically: within 1e-9 of Tc, u moves by < 1e-7.
    EXPECT_NEAR(OnsagerEnergyPerSpin(CriticalTemperature * (1.0 - 1e-9)), -std::sqrt(2.0), 1e-7);
    EXPECT_NEAR(OnsagerEnergyPerSpin(CriticalTemperature * (1.0 + 1e-9)), -std::sqrt(2.0), 1e-7);
}

// Low temperature, x = exp(-2 / T): the lowest excitations of the ordered
// lattice are one flipped spin (4 broken bonds, weight x^4, N ways) and two
// adjacent flipped spins (6 bonds, x^6, 2N ways), so per spin
//   ln Z / N = 2 / T + x^4 + 2 x^6 + O(x^8),
//   u = -2 + 8 x^4 + 24 x^6,   c / b^2 = 64 x^4 + 288 x^6,
//   M = 1 - 2 x^4 - 8 x^6 (each flipped spin lowers m by 2 / N).
// High temperature, v = tanh(1 / T): closed polygons of 4 and 6 bonds give
//   ln Z / N = ln 2 + 2 ln cosh b + v^4 + 2 v^6 + O(v^8),
//   u = -2 v - (4 v^3 + 12 v^5)(1 - v^2).
// The neglected terms are of order x^8 (v^8): allowed 100 x^8 (100 v^7 for u
// at high T, 2000 b^2 x^8 for c, whose coefficients grow with the square of
// the number of broken bonds).
TEST(ExactSolutionTest, ValuesFollowLowAndHighTemperatureExpansions)
{
    for (const double t : {0.5, 0.7}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const double b = 1.0 / t, x = std::exp(-2.0 * b);
        const double x4 = std::pow(x, 4), x6 = std::pow(x, 6), x8 = std::pow(x, 8);
        EXPECT_NEAR(OnsagerEnergyPerSpin(t), -2.0 + 8.0 * x4 + 24.0 * x6, 100.0 * x8);
        EXPECT_NEAR(OnsagerSpecificHeatPerSpin(t), b * b * (64.0 * x4 + 288.0 * x6), 2000.0 * b * b * x8);
        ASSERT_TRUE(SpontaneousMagnetisation(t).has_value());
        EXPECT_NEAR(*SpontaneousMagnetisation(t), 1.0 - 2.0 * x4 - 8.0 * x6, 100.0 * x8);
    }
    for (const double t : {20.0, 50.0}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const double v = std::tanh(1.0 / t);
        EXPECT_NEAR(OnsagerEnergyPerSpin(t), -2.0 * v - (4.0 * std::pow(v, 3) + 12.0 * std::pow(v, 5)) * (1.0 - v * v),
                    100.0 * std::pow(v, 7));
    }
    // The limits, where cosh(2 / T) overflows or 1 / T vanishes.
    EXPECT_EQ(OnsagerEnergyPerSpin(1e-3), -2.0);
    EXPECT_EQ(OnsagerSpecificHeatPerSpin(1e-3), 0.0);
    EXPECT_EQ(*SpontaneousMagnetisation(1e-3), 1.0);
    EXPECT_NEAR(OnsagerEnergyPerSpin(1e6), -2e-6, 1e-10);
    EXPECT_NEAR(OnsagerSpecificHeatPerSpin(1e6), 2e-12, 1e-13);
    // Any finite T > 0 gives numbers: down to the smallest double, where
    // 1 / T is infinite, and up to the largest.
    for (const double t : {1e-200, 5e-324, 1e308}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        EXPECT_TRUE(std::isfinite(OnsagerEnergyPerSpin(t)));
        EXPECT_TRUE(std::isfinite(OnsagerSpecificHeatPerSpin(t)));
    }
    EXPECT_EQ(OnsagerEnergyPerSpin(5e-324), -2.0);
    EXPECT_EQ(*SpontaneousMagnetisation(5e-324), 1.0);
    EXPECT_EQ(OnsagerSpecificHeatPerSpin(1e308), 0.0);
}

// c = du/dT: the specific-heat formula against a central difference of the
// energy formula (step 1e-5 T: truncation and rounding both below 1e-8).
TEST(ExactSolutionTest, SpecificHeatIsTheDerivativeOfTheEnergy)
{
    for (const double t : {0.8, 1.5, 2.0, 2.2, 2.4, 3.0, 4.0, 10.0}) {
        SCOPED_TRACE("T = " + std::to_string(t));
        const double h = 1e-5 * t;
        const double slope = (OnsagerEnergyPerSpin(t + h) - OnsagerEnergyPerSpin(t - h)) / (2.0 * h);
        EXPECT_NEAR(OnsagerSpecificHeatPerSpin(t), slope, 1e-6 * slope);
    }
}

// Onsager's logarithmic singularity, c ~ -(8 / (pi Tc^2)) ln|1 - T / Tc|, on
// both sides of Tc with the same amplitude; largest at the double nearest Tc.
TEST(ExactSolutionTest, SpecificHeatDivergesLogarithmicallyAtCriticalTemperature)
{
    const double amplitude = 8.0 / (Pi * CriticalTemperature * CriticalTemperature);   // 0.4945...
    for (const double side : {-1.0, 1.0}) {
        SCOPED_TRACE(side < 0 ? "below Tc" : "above Tc");
        const double near = OnsagerSpecificHeatPerSpin(CriticalTemperature * (1.0 + side * 1e-6));
        const double far = OnsagerSpecificHeatPerSpin(CriticalTemperature * (1.0 + side * 1e-4));
        EXPECT_NEAR((near - far) / std::log(100.0), amplitude, 1e-4 * amplitude);
    }
    const double atTc = OnsagerSpecificHeatPerSpin(CriticalTemperature);
    EXPECT_GT(atTc, OnsagerSpecificHeatPerSpin(CriticalTemperature * (1.0 - 1e-9)));
    EXPECT_GT(atTc, OnsagerSpecificHeatPerSpin(CriticalTemperature * (1.0 + 1e-9)));
    EXPECT_TRUE(std::isfinite(atTc));
}

// Yang: none at and above Tc, vanishing as Tc is approached from below
// (as (Tc - T)^(1/8)), and 1 - 2 x^4 ... at low T (above).
TEST(ExactSolutionTest, SpontaneousMagnetisationOnlyBelowCriticalTemperature)
{
    EXPECT_FALSE(SpontaneousMagnetisation(CriticalTemperature).has_value());
    EXPECT_FALSE(SpontaneousMagnetisation(2.4).has_value());
    EXPECT_FALSE(SpontaneousMagnetisation(1e6).has_value());
    const double justBelow = *SpontaneousMagnetisation(CriticalTemperature * (1.0 - 1e-8));
    EXPECT_GT(justBelow, 0.0);
    EXPECT_LT(justBelow, 0.2);   // (1e-8)^(1/8) = 0.1, times a factor of order 1
    EXPECT_LT(*SpontaneousMagnetisation(2.0), *SpontaneousMagnetisation(1.5));
}
}  // namespace
