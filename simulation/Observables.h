#pragma once
// Whole-lattice measurements, read between passes.

#include <cstdint>

// Spins equal to 1.
int32_t CountOnes();
// E / (J * sites), with E = -J * sum over nearest-neighbour pairs of s * s',
// s = 2 * spin - 1. Between -2 and 2.
double EnergyPerSpin();
// Sum of s over all sites / sites. Between -1 and 1.
double MagnetisationPerSpin();
