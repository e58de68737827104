/*
 * Flattens the lattice into a vector and writes it back, both with site (i, j) at i * side + j, so
 * a copy fits only while the side in use is unchanged.
 */
#include "LatticeCopy.h"

#include "SpinLattice.h"

#include <cstddef>

std::vector<Spin> CopyLattice()
{
    const int side = LatticeSideInUse();
    std::vector<Spin> sites(static_cast<size_t>(side) * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            sites[static_cast<size_t>(i) * side + j] = Lattice[i][j];
    return sites;
}

void RestoreLattice(const std::vector<Spin>& sites)
{
    const int side = LatticeSideInUse();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            Lattice[i][j] = sites[static_cast<size_t>(i) * side + j];
}
