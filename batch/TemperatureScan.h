#pragma once
// A temperature scan: the summary's run made at each of several
// temperatures, each exactly as ising-batch makes a run of its own at that
// temperature with the same other options (the same Starts from the same
// points of the random stream, the start kind chosen there), so that the
// scan's row for a temperature holds that run's numbers.
//
// The pieces of work are the pairs of a temperature and a Start, handed out
// temperature by temperature: in this process one after another, or in
// worker processes as the pool hands out Starts. A Start's work depends on
// its temperature and on where the random stream stands (DrawCounterAtStart),
// not on what ran before it, so the pieces can run in any order and place.
// A scan writes no rows, frames or snapshot (the command line refuses them).

#include "BatchOptions.h"
#include "ParallelStarts.h"
#include "RowOutput.h"
#include "RunSummary.h"

#include <string>
#include <vector>

// The options of scan's run at temperatures[index]: that temperature alone,
// with startChoice's start kind there.
BatchOptions OptionsAtTemperature(const BatchOptions& scan, size_t index);

struct ScanResult {
    ParallelResult pool;   // how the pool ended (Completed in this process unless cut short)
    std::string error;     // a worker's result that could not be used, or empty
    // By temperature, the analysis of each Start, in Start order (all of
    // them when the scan completed).
    std::vector<std::vector<ChainResult>> chains;
};

// Runs the scan of options (with --summary, several temperatures), in this
// process when jobs is 1, else in jobs workers. Progress goes to stderr if
// showProgress, and the speed: in this process each temperature's, with
// workers the whole scan's (its temperatures run side by side); messages
// name a Start with its temperature. Call after CatchEndingSignals; an
// ending signal cuts the scan short, and EndingSignal() tells of it
// afterwards (with workers, pool.outcome Interrupted may tell instead).
ScanResult RunTemperatureScan(const BatchOptions& options, int jobs, RowOutput& output, bool showProgress);
