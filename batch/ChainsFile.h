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
//
// A scan's chains file (format 4, ScanChainsFormat) holds every point of
// the scan, in table order, and the Starts the file holds at each, a range
// (none at a point it has no Start of):
//
//   ising-batch-chains format=4 version=0.1.0 update=heat-bath seed=2593 sweeps=200 discard=20 points=2 total=4 scan=0123456789abcdef
//   point 1 size=12 temperature=0x1p+1 field=0x0p+0 start=hot first=3 starts=2
//   3 <ChainResultText of Start 3 at the first point>
//   4 <ChainResultText of Start 4 at the first point>
//   point 2 size=12 temperature=0x1.4p+1 field=0x0p+0 start=hot first=1 starts=0
//   end crc32=89abcdef
//
// The first line gives what every point shares, the number of points, the
// Starts each point's ensemble is meant to have (1 ... total) and the scan's
// identity (ScanIdentity); a point line gives its side, temperature, field,
// start kind and Starts (first=1 with none). The Start lines are those of
// format 3, each analysis's text its own (ChainResultText).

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
// The layout of a scan's file, above; a reader takes both formats.
constexpr long ScanChainsFormat = 4;

// Beyond this, a file is no chains file of this program: 4096 Starts of
// eight observables come to about 7 MB, and a scan's file holds about
// 1.7 KB a Start: 100 temperatures at 4 sides of 64 Starts come to 44 MB.
constexpr long MaxChainsFileBytes = 256L * 1024 * 1024;
// A scan of more points than this is no scan that ising-batch makes (1000
// values of two options).
constexpr long MaxScanChainsPoints = 1000L * 1000;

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

// One point of a scan's chains file and the Starts the file holds there.
struct ScanPointChains {
    int side = DefaultLatticeSide;
    double temperature = 0.0;
    double field = DefaultField;
    StartKind start = StartKind::Hot;
    long firstStart = 1;               // 1 when chains is empty
    std::vector<ChainResult> chains;   // Starts firstStart, firstStart + 1, ...

    long LastStart() const { return firstStart + static_cast<long>(chains.size()) - 1; }
};

// The analyses of a piece of a scan: every point of it, some of their Starts.
struct ScanChainsPiece {
    UpdateRule update = DefaultUpdateRule;
    int32_t seed = 0;
    long sweeps = 0;
    long discard = 0;
    bool discardAuto = false;
    long total = 0;   // each point's ensemble has Starts 1 ... total
    std::vector<ScanPointChains> points;   // in table order, at least two

    // The ensemble of point p, as a one-point file would name it.
    EnsembleSettings SettingsAt(size_t p) const;
    // Several sides: the table's first column; several fields: the field
    // column instead of the temperature.
    bool SizeScan() const;
    bool FieldScan() const;
    // "size 12, temperature 2.4", "temperature 2.4", "field 0.5": the point
    // as the scan's notices name it.
    std::string PointName(size_t p) const;
    long Starts() const;   // the Starts the piece holds, at all points
};

// The scan's identity: the 64-bit FNV-1a hash of what its first line writes
// from update= to total=, then of each point's size= ... start= (one blank
// before each field), the seed and the total among them; 16 lower-case
// hexadecimal digits in the file. The whole plan, the same on every machine.
uint64_t ScanIdentity(const ScanChainsPiece& piece);

// The plan's text without the seed: pieces of one scan but for their seed
// have the same.
std::string ScanPlanText(const ScanChainsPiece& piece);

// The whole file in ScanChainsFormat. Contract: at least two points, each
// holding no Start beyond total, total at least 1.
std::string ScanChainsFileText(const ScanChainsPiece& piece);

// Reads a scan's chains file as ReadChainsFileText reads a one-point one:
// exactly the form ScanChainsFileText writes, the checksum and identity
// matching, the points a scan that ising-batch makes (every side with
// every temperature and field, in table order, not several temperatures
// and several fields, the start kinds those of one --start, no field with
// a cluster rule), total within the different Starts every side gives, and
// each Start's analysis one its point's ensemble can give.
bool ReadScanChainsFileText(const std::string& text, ScanChainsPiece& piece, std::string& error);

// Whether the text begins as a scan's chains file does (format 4), so that
// a caller knows which reader to give it to.
bool IsScanChainsText(const std::string& text);

// The bytes of the regular file at path (at most MaxChainsFileBytes);
// error names the file.
bool ReadChainsFileBytes(const std::string& path, std::string& text, std::string& error);
