#pragma once
// The pieces of work of one ising-batch run. A point of the run is one
// lattice side, temperature and field; a scan has several, over sides and
// over temperatures or fields. A piece is a Start at one point, made
// exactly as a run of its own at that point with the same other options
// would make it: the same Starts from the same points of the random stream
// (DrawCounterAtStart at the point's side), the start kind chosen there.
// With --continue a piece is a Start taken through every field of its side
// in turn, each from the lattice the field before left. A piece depends on
// its points and on where the random stream stands, not on what ran before
// it, so the pieces can run in any order and place; their results are put
// together by point.
//
// Pieces are numbered by units, the numbers the worker pool and its
// messages use: a run of one point numbers them by their Starts
// (firstStart ... LastStart()), a scan from 1. They are handed out the
// larger lattices first, so that workers running side by side finish
// together; within a side in table order, Start by Start. With --piece K/N
// the run makes one share of them (PieceShares.h), keeping their numbers.

#include "BatchOptions.h"
#include "ModelFacts.h"

#include <cstddef>
#include <string>
#include <vector>

struct Piece {
    std::vector<size_t> points;   // indices into RunPlan::points, in the order made (one but with --continue)
    long start;                   // the Start's number in the ensemble, from 1
};

struct RunPlan {
    BatchOptions options;               // the whole run's, as parsed
    std::vector<BatchOptions> points;   // each point's options, in table order (one side, temperature and field each)
    // Groups of points a piece makes, in the order their pieces are handed
    // out: one point each, or with --continue every field of a side.
    std::vector<std::vector<size_t>> groups;
    bool sizeScan = false;          // several sides: the table's first column
    bool fieldScan = false;         // several fields: the table's field column instead of the temperature

    // The pieces this run makes, by their place among all the run's: all of
    // them, or with --piece its share.
    long firstPiece = 0;
    long pieceCount = 0;

    bool IsScan() const { return points.size() > 1; }
    bool IsShare() const { return options.pieces > 0; }
    long AllPieces() const { return static_cast<long>(groups.size()) * options.starts; }
    long PieceCount() const { return pieceCount; }
    long FirstUnit() const { return BaseUnit() + firstPiece; }
    long LastUnit() const { return FirstUnit() + PieceCount() - 1; }
    // The unit of the run's first piece, whether or not this run makes it.
    long BaseUnit() const { return IsScan() ? 1 : options.firstStart; }
    // The sweeps a piece makes: every point's of it, one after another.
    long SweepsPerPiece(const Piece& piece) const { return options.sweeps * static_cast<long>(piece.points.size()); }
    // Contract: FirstUnit() <= unit <= LastUnit().
    Piece PieceAt(long unit) const;
    // "start 3", or in a scan "start 3 at temperature 2.4" ("at size 16,
    // temperature 2.4", "at field 0.5"): the piece as a user reads it.
    std::string NameOf(long unit) const;
    // "temperature 2.4", "size 16, temperature 2.4", "field 0.5": the
    // point as the scan's notices name it.
    std::string PointName(size_t point) const;
    // The scan table's leading columns and a point's cells in them.
    std::vector<std::string> KeyNames() const;
    std::vector<std::string> KeysOf(size_t point) const;
};

// The model point a point's options sample, for the statistics.
ModelPoint ModelOf(const BatchOptions& point);

// The plan of options (as ParseBatchArguments leaves them).
RunPlan PlanRun(const BatchOptions& options);
