#pragma once
// Exact energy and specific heat per spin of the square-lattice Ising model
// on a finite periodic lattice (a torus) of rows x columns spins, J = 1,
// k_B = 1, and where the infinite lattice's spontaneous magnetisation holds
// for it.
//
// B. Kaufman, Phys. Rev. 76 (1949) 1232, with K = 1 / T:
//   Z = 1/2 (2 sinh 2K)^(mn/2) (Z1 + Z2 + Z3 + Z4),
//   Z1 = prod over r < n of 2 cosh(m g(2r+1) / 2),  Z2 the same with sinh,
//   Z3 = prod over r < n of 2 cosh(m g(2r) / 2),    Z4 the same with sinh,
//   cosh g(l) = cosh 2K coth 2K - cos(l pi / n) for l >= 1, and
//   g(0) = 2K + ln tanh K, negative above Tc (so Z4 is then negative);
// m the rows and n the columns. u = -(d ln Z / dK) / mn and
// c = K^2 (d^2 ln Z / dK^2) / mn (A. E. Ferdinand and M. E. Fisher,
// Phys. Rev. 185 (1969) 832), with the derivatives carried through every
// term exactly (no differences), the products as sums of logarithms, and
// g(l) - the inverse cosh - from the distance of its argument to 1, which
// near Tc is small.
//
// Far from Tc, where the lattice is as good as infinite, the formula loses
// digits to cancellation (in the derivatives of terms of order exp(-2K) at
// low T, of order 1 / K at high T); there, for lattices of at least
// SeriesSmallestSide on each side, the values come from the infinite
// lattice's free energy written as an expansion without cancellation:
//   ln Z / N = 2K + G(exp(-2K))                  (low T),
//   ln Z / N = ln 2 + 2 ln cosh K + G(tanh K)    (high T, by duality),
//   G(z) = ln(1 + z^2) - sum over j >= 1 of C(2j, j)^2 a^(2j) / (4^j 4j),
//   a = 2z (1 - z^2) / (1 + z^2)^2,
// from Onsager's double integral, with the j = 1 term's cancellation against
// ln(1 + z^2) done by hand. A torus differs from it by loops around the
// lattice, of relative order z^(2 side): below 1e-50 there.

#include <optional>

constexpr int ProgramLatticeSide = 250;    // the program's lattice, 250 x 250 (a test checks it against the simulation's)
constexpr int SeriesSmallestSide = 32;
constexpr double SeriesBelowTemperature = 1.0;    // the low-T expansion below, the high-T one above
constexpr double SeriesAboveTemperature = 10.0;

struct TorusThermodynamics {
    double energyPerSpin;
    double specificHeatPerSpin;
};

// Contract: rows, columns >= 1; T finite and > 0. Small lattices (a side
// below SeriesSmallestSide) take Kaufman's formula at every T: there T must
// be above about 0.003 (cosh 2 / T finite), and far below 1 the specific
// heat keeps only the digits that cancellation leaves (about 16 - 2.6 / T).
// Every value is finite.
TorusThermodynamics TorusExactValues(double temperature, int rows, int columns);

// Yang's spontaneous magnetisation (ExactSolution.h) where it is |m|'s mean
// on a side x side torus to within half a unit in the tenth significant
// digit, by the bound side^2 exp(-sigma side) on the finite-size
// correction, sigma = 2 (K - K*) the interface tension (tanh K* = exp(-2K)):
// the weight of configurations split by interfaces around the torus.
// None elsewhere, and at and above Tc.
// Contract: side >= 1, T finite and > 0.
std::optional<double> TorusSpontaneousMagnetisation(double temperature, int side);
