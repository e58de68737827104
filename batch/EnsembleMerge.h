#pragma once
// Pieces of ensembles, read from chains files, put together into the Starts
// whose analyses --summary would combine: ising-batch --merge.
//
// Pieces must share the lattice side, temperature, field, update rule,
// start kind, sweeps and discard, so that the pieces of one seed are one
// ensemble, of one identity (EnsembleIdentity, from those settings and the
// seed; a piece whose identity is not its settings' is never read).
// Together they must hold its Starts 1 ... total, the largest total any of
// them names, without a gap and without a Start twice, and none beyond the
// different Starts that the sweeps give (DistinctStarts). Pieces of
// different seeds are further ensembles at the same settings, each whole
// on its own, whose chains pool as independent ones: that is how an
// ensemble grows past the Starts of one seed.

#include "ChainsFile.h"

#include <string>
#include <vector>

struct NamedPiece {
    std::string name;   // the file it came from, for messages
    ChainsPiece piece;
};

struct MergedEnsemble {
    EnsembleSettings settings;        // the seed is the smallest one's
    std::vector<ChainResult> chains;  // by seed, then by Start
    // Empty when every ensemble is whole; after a partial merge of one
    // that is not, one line (without a line end) saying which Starts are
    // missing, for the caller to print on standard error.
    std::string missing;
};

// Checks the pieces, given in any order, and puts their chains in order:
// for one seed, exactly the order of one run of those Starts. On a fault,
// false with error (one line) naming the files concerned. partial: an
// ensemble with Starts missing (at its front, at its end or between
// pieces) is merged all the same, and merged.missing says which; pieces
// that overlap or belong to different ensembles are refused all the same.
// Contract: at least one piece.
bool MergeChainsPieces(std::vector<NamedPiece> pieces, MergedEnsemble& merged, std::string& error,
                       bool partial = false);

struct NamedScanPiece {
    std::string name;
    ScanChainsPiece piece;
};

// The Starts of a scan's pieces, put together point by point.
struct MergedScan {
    std::vector<EnsembleSettings> points;          // in table order; the seed is the smallest one's
    std::vector<std::vector<ChainResult>> chains;  // by point: by seed, then by Start (empty: none held, partial)
    bool sizeScan = false;                         // as ScanChainsPiece::SizeScan and FieldScan
    bool fieldScan = false;
    // As MergedEnsemble::missing: empty when every point's ensemble is
    // whole, else one line naming, point by point, the Starts missing.
    std::string missing;
};

// The pieces of a scan (its chains files, ScanChainsFormat), in any order
// and any split: every piece must name the same points and total (the same
// scan but for the seed), and at each point the pieces of each seed must
// hold its Starts 1 ... total as MergeChainsPieces asks of one ensemble
// (a point no piece holds a Start of counts as missing all of them).
// Each point's chains are then in the order of one run of the whole scan.
// On a fault, false with error (one line, naming the point and the files).
// partial: Starts missing are merged all the same and merged.missing says
// which; a point with none has no chains. Contract: at least one piece.
bool MergeScanPieces(const std::vector<NamedScanPiece>& pieces, MergedScan& merged, std::string& error,
                     bool partial = false);

// Whether the summary of a merge would go into one of its own chains files
// (ising-batch --merge a.chains >> a.chains): false, with error naming the
// file, if a path is the file open on outputDescriptor (IsFileOf).
bool CheckMergeOutput(const std::vector<std::string>& paths, int outputDescriptor, std::string& error);
