#pragma once
// The exact distribution of energy and magnetisation of a small side x side
// periodic Ising lattice (J = 1, k_B = 1), from all of its 2^(side^2)
// states: what Monte Carlo histograms of the same lattice are checked
// against.
//
// With s_i = +-1, the bond sum B = sum over the 2N bonds (each site's
// (i + 1, j) and (i, j + 1) neighbour) of s_i s_j and the magnetisation
// M = sum of s_i, N = side^2, a state's energy is E = -J B - H M. B is
// 2N - 4b and M is N - 2m for whole b, m in 0 ... N (m = the spins down; a
// flip changes B by a multiple of 4), so the states are counted in an
// (N + 1) x (N + 1) table over (b, m), which holds at every T and H; the
// Boltzmann distribution at T and H is that table weighted by
// exp(-E / T) / Z. On a 2 x 2 lattice the (i + 1, j) and (i - 1, j)
// neighbours are one site, whose bond is then counted twice, as the
// simulation's periodic sums count it.

#include <array>
#include <cstdint>

constexpr int SmallestEnumeratedSide = 2;
constexpr int LargestEnumeratedSide = 5;    // 2^25 = 33554432 states, a quarter of a second
constexpr int EnumeratedLevels = LargestEnumeratedSide * LargestEnumeratedSide + 1;   // b, m = 0 ... 25

using LevelTable = std::array<std::array<double, EnumeratedLevels>, EnumeratedLevels>;
using LevelList = std::array<double, EnumeratedLevels>;

struct SmallLatticeStates {
    int side = 0;
    int sites = 0;   // N
    // count[b][m]: the states with B = 2N - 4b and M = N - 2m; zero past N.
    std::array<std::array<uint64_t, EnumeratedLevels>, EnumeratedLevels> count{};
};

// Every state once, in Gray-code order (one spin flipped from one state to
// the next, B and M updated from its neighbours). Contract:
// SmallestEnumeratedSide <= side <= LargestEnumeratedSide.
SmallLatticeStates CountSmallLatticeStates(int side);

inline int BondSumOfLevel(int sites, int b) { return 2 * sites - 4 * b; }
inline int MagnetisationOfLevel(int sites, int m) { return sites - 2 * m; }

struct SmallLatticeDistribution {
    int side = 0;
    int sites = 0;
    double temperature = 0.0;
    double field = 0.0;
    // probability[b][m]: of B = 2N - 4b and M = N - 2m together (so of the
    // energy -J B - H M); the entries add up to 1, zero past N.
    LevelTable probability{};
};

// Contract: T finite and > 0, H finite. The weights are taken relative to
// the lowest energy, so no T overflows them.
SmallLatticeDistribution BoltzmannDistribution(const SmallLatticeStates& states, double temperature, double field);

// E = -J B - H M of the table's cell (b, m).
double EnergyOfLevels(const SmallLatticeDistribution& distribution, int b, int m);

// The marginals: of b (the coupling energy -J (2N - 4b), at H = 0 the whole
// energy) and of m (M = N - 2m).
LevelList BondLevelDistribution(const SmallLatticeDistribution& distribution);
LevelList MagnetisationLevelDistribution(const SmallLatticeDistribution& distribution);

// <E> / N and C / N = (<E^2> - <E>^2) / (N T^2), the fluctuation taken about
// the mean (no cancellation of two large sums).
double MeanEnergyPerSpin(const SmallLatticeDistribution& distribution);
double SpecificHeatPerSpin(const SmallLatticeDistribution& distribution);
// <M> / N and <|M|> / N.
double MeanMagnetisationPerSpin(const SmallLatticeDistribution& distribution);
double MeanAbsMagnetisationPerSpin(const SmallLatticeDistribution& distribution);
