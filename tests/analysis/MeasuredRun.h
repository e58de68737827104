#pragma once
// Runs of the program's own sweeps through run control, as ising-batch makes
// them, measured after every sweep and analysed Start by Start.

#include "RunSummary.h"
#include "SpinLattice.h"

#include <cstdint>
#include <vector>

struct MeasuredRunSettings {
    double temperature = DefaultTemperature;
    int32_t seed = 2593;
    StartKind start = DefaultStartKind;
    int starts = 1;
    int discardedSweeps = 0;   // per Start, left out of the statistics
    int measuredSweeps = 1;    // per Start, after the discarded ones
};

// Resets all process-wide state, applies the settings and makes the Starts
// one after another (the stream continuing, as in ising-batch); each Start's
// series (energy and magnetisation per spin, flips accepted in each sweep)
// is analysed as its own chain. Resets the state again before returning.
std::vector<ChainResult> MeasureRun(const MeasuredRunSettings& settings);
