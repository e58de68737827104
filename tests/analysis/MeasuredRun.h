#pragma once
// Runs of the program's own sweeps made by ising-batch's own run of Starts
// with --summary: measured after every sweep and analysed Start by Start by
// the code whose numbers the summary prints.

#include "RunControl.h"
#include "RunSummary.h"
#include "SpinLattice.h"

#include <cstdint>
#include <vector>

struct MeasuredRunSettings {
    double temperature = DefaultTemperature;
    int32_t seed = RunSeed;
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
