/*
 * Folds the sites row by row into one 64-bit hash, XOR before multiply, so their order counts.
 */
#include "LatticeFingerprint.h"

#include "SpinLattice.h"

uint64_t LatticeFingerprint()
{
    uint64_t hash = 1469598103934665603ull;
    const int side = CurrentLatticeSide();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            hash = (hash ^ static_cast<uint64_t>(Lattice[i][j])) * 1099511628211ull;
    return hash;
}
