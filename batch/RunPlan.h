#pragma once
// The pieces of work of one ising-batch run. A piece is a Start at one point
// of the run (today a temperature), made exactly as a run of its own at that
// point with the same other options would make it: the same Starts from the
// same points of the random stream (DrawCounterAtStart), the start kind
// chosen there. A piece depends on its point and on where the random stream
// stands, not on what ran before it, so the pieces can run in any order and
// place; their results are put together in piece order.
//
// Pieces are numbered by units, the numbers the worker pool and its
// messages use: a run of one point numbers them by their Starts
// (firstStart ... LastStart()), a scan from 1, point by point and Start by
// Start within a point.

#include "BatchOptions.h"

#include <cstddef>
#include <string>
#include <vector>

struct Piece {
    size_t point;   // index into RunPlan::points
    long start;     // the Start's number in the ensemble, from 1
};

struct RunPlan {
    BatchOptions options;               // the whole run's, as parsed
    std::vector<BatchOptions> points;   // each point's options, in table order (one temperature each)

    bool IsScan() const { return points.size() > 1; }
    long PieceCount() const { return static_cast<long>(points.size()) * options.starts; }
    long FirstUnit() const { return IsScan() ? 1 : options.firstStart; }
    long LastUnit() const { return FirstUnit() + PieceCount() - 1; }
    // Contract: FirstUnit() <= unit <= LastUnit().
    Piece PieceAt(long unit) const;
    // "start 3", or in a scan "start 3 at temperature 2.4": the piece as a
    // user reads it.
    std::string NameOf(long unit) const;
};

// The plan of options (as ParseBatchArguments leaves them).
RunPlan PlanRun(const BatchOptions& options);
