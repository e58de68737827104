#pragma once
// The Starts of ising-batch in worker processes, one process a Start and at
// most jobs at once, with the same rows, frames and final lattice as when
// they run one after another in this process.
//
// A Start depends only on where the random stream's counter stands when it
// begins (it reseeds the table and overwrites the lattice), and each Start
// makes the same known number of draws, so the worker for Start k sets the
// counter to DrawCounterAtStart(k, sweeps) and makes the Start as
// RunBatchStart does. Its rows come back through the worker pool, in Start
// order, followed by its trailers (StartTrailer.h): results that only the
// parent may act on once every row before them is out. Frames are written by
// the workers themselves, each to its own file.

#include "BatchOptions.h"
#include "ParallelStarts.h"
#include "RowOutput.h"
#include "RunSummary.h"
#include "StartTrailer.h"

#include <string>
#include <vector>

struct BatchWorkersResult {
    ParallelResult pool;   // how the pool ended
    // When analysed: the analysis of each Start handed back, in Start
    // order (all of them when the pool completed).
    std::vector<ChainResult> chains;
    // Why the parent stopped taking the workers' output (a trailer it could
    // not use), or empty; the pool then reports OutputFailed.
    std::string error;
};

// Runs the Starts of the batch prepared with BeginBatch (whose output must be
// output) in jobs workers, MinParallelJobs ... MaxParallelJobs. The rows go
// to output as soon as they are complete in order, with progress shown by the
// parent alone; a reader of standard output (a pipe or socket) that goes
// away ends the run at once. With a snapshot wanted, the last Start's worker hands back
// its final lattice, and on success Lattice holds it in this process. Call
// after CatchEndingSignals: the ending signals reach the pool, and
// EndingSignal() tells of them afterwards as in a run in this process.
BatchWorkersResult RunBatchStartsInWorkers(const BatchOptions& options, int jobs, RowOutput& output);

// In a worker whose rows do not show its progress (the summary has none):
// its passes go to the parent as trailers of piece on output (ReportPasses),
// for the parent's progress. Call after BeginBatch.
void ReportPassesAsTrailers(RowOutput& output, long piece);

// In the parent: whether trailer is such a report, with sweepsDone 0 ...
// sweeps (then set); the caller checks that trailer.start is the piece due.
bool ReadPassTrailer(const StartTrailer& trailer, long sweeps, long& sweepsDone);
