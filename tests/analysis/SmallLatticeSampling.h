#pragma once
// Independent states of a small periodic lattice drawn from its exact
// distribution (SmallLatticeEnumeration.h) with a seeded generator, and the
// exact values the analysis of such samples is checked against.

#include "SmallLatticeEnumeration.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

struct SmallLatticeSample {
    std::vector<double> energy;          // per spin, at zero field
    std::vector<double> magnetisation;   // per spin, signed
};

inline SmallLatticeSample SampleSmallLattice(const SmallLatticeDistribution& d, size_t n, uint64_t seed)
{
    std::vector<double> cumulative;
    std::vector<int> cells;
    double sum = 0.0;
    for (int b = 0; b <= d.sites; ++b)
        for (int m = 0; m <= d.sites; ++m)
            if (d.probability[b][m] > 0.0) {
                sum += d.probability[b][m];
                cumulative.push_back(sum);
                cells.push_back(b * EnumeratedLevels + m);
            }
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> uniform(0.0, sum);
    SmallLatticeSample s;
    s.energy.reserve(n);
    s.magnetisation.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), uniform(engine)) -
                                             cumulative.begin());
        const int cell = cells[std::min(k, cells.size() - 1)];
        const int b = cell / EnumeratedLevels, m = cell % EnumeratedLevels;
        s.energy.push_back(EnergyOfLevels(d, b, m) / d.sites);
        s.magnetisation.push_back(static_cast<double>(MagnetisationOfLevel(d.sites, m)) / d.sites);
    }
    return s;
}

// The exact values at the distribution's T, as the summary defines them.
struct SmallLatticeExact {
    double energy, specificHeat, absMagnetisation, susceptibility, binderCumulant;
};

inline SmallLatticeExact SmallLatticeExactValues(const SmallLatticeDistribution& d)
{
    const LevelList p = MagnetisationLevelDistribution(d);
    double absM = 0.0, m2 = 0.0, m4 = 0.0;
    for (int m = 0; m <= d.sites; ++m) {
        const double x = static_cast<double>(MagnetisationOfLevel(d.sites, m)) / d.sites;
        absM += p[m] * (x < 0.0 ? -x : x);
        m2 += p[m] * x * x;
        m4 += p[m] * x * x * x * x;
    }
    return {MeanEnergyPerSpin(d), SpecificHeatPerSpin(d), absM, d.sites * (m2 - absM * absM) / d.temperature,
            1.0 - m4 / (3.0 * m2 * m2)};
}
