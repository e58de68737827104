#pragma once
// Pieces of ensembles, read from chains files, put together into the Starts
// whose analyses --summary would combine: ising-batch --merge.
//
// Pieces must share the lattice side, temperature, field, update rule,
// start kind, sweeps and discard. Pieces
// of one seed must hold its Starts without a gap and without a Start twice,
// and none beyond the different Starts that the sweeps give
// (DistinctStarts); pieces of different seeds pool as independent chains,
// which is how an ensemble grows past the Starts of one seed.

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
};

// Checks the pieces, given in any order, and puts their chains in order:
// for one seed, exactly the order of one run of those Starts. On a fault,
// false with error naming the files concerned. Contract: at least one piece.
bool MergeChainsPieces(std::vector<NamedPiece> pieces, MergedEnsemble& merged, std::string& error);
