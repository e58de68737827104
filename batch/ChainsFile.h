#pragma once
// The chains file of ising-batch (--chains): each Start's analysis, exactly
// as a worker hands it back (ChainResultText), so that pieces of one
// ensemble run anywhere can be merged into the summary of one run.
//
//   ising-batch-chains version=0.1.0 temperature=0x1.3333333333333p+1 seed=2593 start=hot sweeps=1000 discard=100 first=1 starts=2
//   1 <ChainResultText of Start 1>
//   2 <ChainResultText of Start 2>
//   end crc32=89abcdef
//
// The first line identifies the ensemble (the program's version, the
// temperature to the bit, seed, start kind, sweeps, discard or "auto") and says which
// Starts the file holds; then one line per Start, in order; the last line
// carries the CRC-32 of every byte before it, so that a file cut short or
// changed since it was written is known as such. Every line ends in '\n';
// numbers are written in one way only, and only that way is read back.

#include "RunSummary.h"
#include "SpinLattice.h"

#include <cstdint>
#include <string>
#include <vector>

// Beyond this, a file is no chains file of this program: 4096 Starts of
// six observables come to about 3 MB.
constexpr long MaxChainsFileBytes = 16L * 1024 * 1024;

// What the Starts of one ensemble share.
struct EnsembleSettings {
    double temperature = 0.0;
    int32_t seed = 0;
    StartKind start = StartKind::Hot;
    long sweeps = 0;
    long discard = 0;
    bool discardAuto = false;   // --discard auto: each Start's own cut (discard is then 0); "discard=auto"
};

// The analyses of Starts firstStart, firstStart + 1, ... of one ensemble.
struct ChainsPiece {
    EnsembleSettings settings;
    long firstStart = 1;
    std::vector<ChainResult> chains;

    long LastStart() const { return firstStart + static_cast<long>(chains.size()) - 1; }
};

// The whole file, as above, for this program's version. Contract: at least
// one chain.
std::string ChainsFileText(const ChainsPiece& piece);

// Reads a chains file's text strictly: exactly the form ChainsFileText
// writes, for this program's version, with a matching checksum, the
// settings in the ranges the command line allows (at least one sweep after
// the discarded ones) and at most MaxBatchStarts Starts, none beyond
// MaxBatchFirstStart. On success fills piece; otherwise error says, in a few
// words, what is wrong (without naming the file), and piece is unchanged.
bool ReadChainsFileText(const std::string& text, ChainsPiece& piece, std::string& error);

// Reads the regular file at path (at most MaxChainsFileBytes) and then its
// text as ReadChainsFileText does; error names the file.
bool LoadChainsFile(const std::string& path, ChainsPiece& piece, std::string& error);
