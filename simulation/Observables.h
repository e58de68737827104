#pragma once
// Whole-lattice measurements at the side in use, read between passes. Each
// packs Lattice into the sweep's bit copy (which the next sweep packs afresh
// anyway) and counts there, 64 spins at a time.

#include <cstdint>

struct LatticeMeasures {
    int32_t ones;                  // spins equal to 1
    double energyPerSpin;          // as EnergyPerSpin()
    double magnetisationPerSpin;   // as MagnetisationPerSpin()
};

// All three at once, for the price of one count.
LatticeMeasures MeasureLattice();

// Spins equal to 1.
int32_t CountOnes();
// The coupling energy E / (J * sites), with E = -J * sum over nearest-
// neighbour pairs of s * s', s = 2 * spin - 1; between -2 and 2. The field's
// part of the energy, -H * MagnetisationPerSpin() per spin, is not in it:
// at any field this is the number the exact zero-field values compare with.
double EnergyPerSpin();
// Sum of s over all sites / sites. Between -1 and 1.
double MagnetisationPerSpin();
