/*
 * Formats one CSV row from the caller's counts and from the lattice measures and draw counter read
 * at the moment of the call.
 */
#include "RowText.h"

#include "Observables.h"
#include "RandomStream.h"

#include <cstdio>

size_t FormatRow(char (&row)[RowTextSize], long start, long pass, uint64_t accepted, uint64_t painted)
{
    const LatticeMeasures measures = MeasureLattice();
    const int size = std::snprintf(row, sizeof row, "%ld,%ld,%u,%d,%llu,%llu,%.6f,%.6f\n", start, pass, RandomCounter,
                                   measures.ones, static_cast<unsigned long long>(accepted),
                                   static_cast<unsigned long long>(painted), measures.energyPerSpin,
                                   measures.magnetisationPerSpin);
    // snprintf's count leaves out the terminating zero.
    return static_cast<size_t>(size);
}
