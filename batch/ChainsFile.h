#pragma once
// The chains file of ising-batch (--chains): each Start's analysis, exactly
// as a worker hands it back (ChainResultText), so that pieces of one
// ensemble run anywhere can be merged into the summary of one run.
//
//   ising-batch-chains format=3 version=0.1.0 size=250 temperature=0x1.3333333333333p+1 field=0x0p+0 update=heat-bath seed=2593 start=hot sweeps=1000 discard=100 ensemble=feb05ad476908285 total=2 first=1 starts=2
//   1 <ChainResultText of Start 1>
//   2 <ChainResultText of Start 2>
//   end crc32=89abcdef
//
// The first line gives the file's format (ChainsFormat: a reader takes its
// own format only, whatever version wrote it; the version is there for
// people), then the ensemble: lattice side, temperature and field to the
// bit, update rule, seed, start kind, sweeps, discard or "auto", and its
// identity (EnsembleIdentity); then the Starts the whole ensemble is meant
// to have and the ones the file holds. Then one line per Start, in order;
// the last line carries the CRC-32 of every byte before it, so that a file
// cut short or changed since it was written is known as such. Every line
// ends in '\n'; numbers are written in one way only, and only that way is
// read back.

#include "ModelChoice.h"
#include "RunSummary.h"
#include "SpinLattice.h"

#include <cstdint>
#include <string>
#include <vector>

// The layout above. Files of format 1 (before the format had a number)
// began "ising-batch-chains version=" and had no side, field, update rule,
// identity or total.
constexpr long ChainsFormat = 3;

// Beyond this, a file is no chains file of this program: 4096 Starts of
// eight observables come to about 7 MB.
constexpr long MaxChainsFileBytes = 16L * 1024 * 1024;

// What the Starts of one ensemble share.
// The model's choices come last, so that the window's model is what a list
// of the others gives.
struct EnsembleSettings {
    double temperature = 0.0;
    int32_t seed = 0;
    StartKind start = StartKind::Hot;
    long sweeps = 0;
    long discard = 0;
    bool discardAuto = false;   // --discard auto: each Start's own cut (discard is then 0); "discard=auto"
    int side = DefaultLatticeSide;   // "size"
    double field = DefaultField;
    UpdateRule update = DefaultUpdateRule;

    // The model point the Starts sample, for the summary (CombineChains).
    ModelPoint Model() const { return {side, temperature, field, update}; }
};

// The ensemble's identity: the 64-bit FNV-1a hash of its settings as the
// first line writes them, from size= to discard= (one blank between), the
// seed among them; written as 16 lower-case hexadecimal digits. The same
// settings give the same identity on every machine and in every version
// of this format.
uint64_t EnsembleIdentity(const EnsembleSettings& settings);

// The analyses of Starts firstStart, firstStart + 1, ... of one ensemble.
struct ChainsPiece {
    EnsembleSettings settings;
    long firstStart = 1;
    // The Starts the whole ensemble is meant to have, 1 ... total: at least
    // LastStart(); 0 when not given, which stands for LastStart().
    long total = 0;
    std::vector<ChainResult> chains;

    long LastStart() const { return firstStart + static_cast<long>(chains.size()) - 1; }
    long Total() const { return total > 0 ? total : LastStart(); }
};

// The whole file, as above, in ChainsFormat. Contract: at least one chain,
// total 0 or at least LastStart().
std::string ChainsFileText(const ChainsPiece& piece);

// Reads a chains file's text strictly: exactly the form ChainsFileText
// writes, in ChainsFormat (from any version), with a matching checksum and
// identity, the settings in the ranges the command line allows (at least
// one sweep after the discarded ones) and at most MaxBatchStarts Starts,
// none beyond MaxBatchFirstStart nor beyond the total. A file of another
// format is refused with words that name both formats. On success fills
// piece; otherwise error says, in a few words, what is wrong (without
// naming the file), and piece is unchanged.
bool ReadChainsFileText(const std::string& text, ChainsPiece& piece, std::string& error);

// Reads the regular file at path (at most MaxChainsFileBytes) and then its
// text as ReadChainsFileText does; error names the file.
bool LoadChainsFile(const std::string& path, ChainsPiece& piece, std::string& error);
