#pragma once
// The one way ising-batch runs its pieces (RunPlan.h): in this process, one
// after another, or in worker processes of the pool (ParallelStarts.h), at
// most jobs at once. Either way each piece is made by PieceRunner, and what
// it gives (rows, reports of its passes, its analysis, the final lattice)
// reaches one collector in piece order, which passes the rows on, shows
// progress and keeps the analyses; a worker hands them over as its rows and
// trailer lines (StartTrailer.h) in its output.
//
// A worker for a piece sets the random stream's counter to
// DrawCounterAtStart(start, sweeps), as the process does before each piece
// it makes itself, so a piece gives the same bits wherever it runs. Frames
// are written by whoever makes the piece, each to its own file.

#include "ParallelStarts.h"
#include "RowOutput.h"
#include "RunPlan.h"
#include "RunSummary.h"

#include <string>
#include <vector>

struct RunResult {
    // How the pool ended; Completed in this process unless an ending signal
    // or a failure cut the run short (EndingSignal(), error and the output
    // tell which).
    ParallelResult pool;
    // Why the run could not go on: a frame that could not be written in this
    // process, or a worker's result that could not be used (the pool then
    // reports OutputFailed); empty otherwise.
    std::string error;
    // By point, the analysis of each Start, in Start order (all of them when
    // the run completed); empty unless the plan's options are Analysed().
    std::vector<std::vector<ChainResult>> chains;
    // The pool failed because the first failing worker ran out of memory.
    bool workerOutOfMemory = false;
};

// The exit status of a worker that ran out of memory: it says nothing
// itself, so that the run ends with one message, as it does where this
// process runs out of memory.
constexpr int WorkerOutOfMemoryStatus = 3;

// Runs the plan's pieces: in this process when jobs is 1, else in jobs
// workers (MinParallelJobs ... MaxParallelJobs). The rows go to output (the
// process's standard output) as soon as they are complete in order; a reader
// of standard output (a pipe or socket) that goes away ends the run at once.
// Progress goes to stderr if showProgress, and at the end the whole run's
// speed. With a snapshot wanted, Lattice holds the last piece's final
// lattice on success. Call after CatchEndingSignals: an ending signal cuts
// the run short, and EndingSignal() tells of it afterwards (with workers,
// pool.outcome Interrupted may tell instead).
RunResult RunPieces(const RunPlan& plan, int jobs, RowOutput& output, bool showProgress);
