#pragma once
// Command line of ising-batch.

#include "ModelChoice.h"
#include "RunControl.h"
#include "RunSettings.h"
#include "SpinLattice.h"
#include "StartDraws.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr long MaxBatchSweeps = 500000;
constexpr long MaxBatchStarts = 1000;
constexpr long MaxBatchFirstStart = MostDistinctStarts;   // a later first Start would repeat an earlier one
constexpr long DefaultDiscardDivisor = 10;   // a tenth of the sweeps
// --summary without --sweeps: at the default T = 2.4 every row of the table
// then has its error and no note; rows keep BatchOptions::sweeps' default.
constexpr long DefaultSummarySweeps = 50000;
constexpr double CriticalGridHalfWidth = 0.01;   // --critical's default grid: T0 - 0.01 ... T0 + 0.01
constexpr double CriticalGridStep = 0.001;
constexpr size_t FewestCriticalSizes = 3;
// Each size's Starts, resampled by the bootstrap: with fewer, a resample
// of one Start drawn every time (r^(1 - r) of them) is too likely, and its
// zero spread leaves the fits without weights.
constexpr long FewestCriticalStarts = 8;
constexpr double CriticalDefaultTemperature = 2.269;   // --critical's T0 unless --temperature gives one
constexpr size_t FewestCriticalGridPoints = 7;   // CurveFitPoints (CriticalPoint.h): each local fit's points

struct BatchOptions {
    long sweeps = 1000;      // 0 ... MaxBatchSweeps, per Start; after parsing DefaultSummarySweeps for --summary unless given
    long starts = 1;         // 1 ... MaxBatchStarts
    // The number of the first Start in the ensemble, 1 ... MaxBatchFirstStart:
    // the run makes Starts firstStart ... LastStart() of it, each exactly as
    // a run of all the Starts before it would.
    long firstStart = 1;
    long every = 1;          // >= 1: a row every this many sweeps
    std::string snapshotPath;  // empty: no snapshot
    bool help = false;       // --help or -h
    bool version = false;    // --version
    // Every temperature given, in order, none twice (several make a scan);
    // after parsing at least one, DefaultTemperature unless given.
    std::vector<double> temperatures;
    double temperature = DefaultTemperature;   // finite, > 0; after parsing the first of temperatures
    int32_t seed = RunSeed;                    // SmallestRunSeed ... LargestRunSeed
    // --start; after parsing, Auto for a scan over temperatures or sides
    // (not over fields) that did not give it.
    StartChoice startChoice = StartChoice::Hot;
    StartKind start = StartKind::Hot;          // after parsing: startChoice's kind at temperature
    // Every lattice side given, in order, none twice (several make a scan),
    // each MinLatticeSide ... MaxLatticeSide; after parsing at least one,
    // DefaultLatticeSide unless given.
    std::vector<int> sizes;
    int size = DefaultLatticeSide;             // after parsing the first of sizes
    // Every field given, in order, none twice, each finite (several make a
    // field scan, never with several temperatures); after parsing at least
    // one, DefaultField unless given.
    std::vector<double> fields;
    double field = DefaultField;               // after parsing the first of fields
    // --continue: in a field scan, each field begins from the lattice the
    // field before it left (a hysteresis loop) instead of afresh. Only with
    // several fields.
    bool continueScan = false;
    UpdateRule update = DefaultUpdateRule;     // a cluster rule only with every field 0
    bool summary = false;    // the statistics instead of the rows
    // Sweeps of each Start left out of the statistics. After parsing, the
    // value in force: sweeps / DefaultDiscardDivisor unless given, and with
    // --summary below sweeps.
    long discard = -1;
    // --discard auto: each Start's cut chosen from its data
    // (EquilibrationCut.h); discard is then 0.
    bool discardAuto = false;
    int cell = 1;            // MinCellPixels ... MaxCellPixels: pixels a spin takes in pictures
    std::string framesPath;  // folder of the frame pictures; empty: none
    long frameEvery = 1;     // >= 1: a frame every this many sweeps (only with framesPath)
    // 0, or frames spaced evenly in the logarithm of the sweeps, this many
    // a decade, 1 ... MaxFramesPerDecade (only with framesPath, not with
    // frameEvery given).
    int framesPerDecade = 0;
    bool framesReplace = false;   // remove the folder's earlier frames first (only with framesPath)
    bool frameLabel = false;      // the sweep and T drawn into each frame (only with framesPath)
    int jobs = 0;            // MinParallelJobs ... MaxParallelJobs; 0 after parsing: not given
    std::string chainsPath;  // where each Start's analysis goes (--chains); empty: nowhere
    // --merge: the chains files whose Starts make the summary; no Starts run,
    // and no other option is given.
    std::vector<std::string> mergePaths;
    bool partial = false;    // --partial: a merge takes an incomplete ensemble, saying what is missing
    // --piece K/N: the run makes only the K-th (from 0) of N near-equal
    // shares of its pieces (PieceShares.h); pieces 0: not given, all of them.
    long piece = 0;
    long pieces = 0;
    // --reweight: the temperatures, ascending, to which each Start's kept
    // series is reweighted (Reweighting.h); empty: none. With --critical
    // always set, by default CriticalGridHalfWidth either side of the
    // temperature in steps of CriticalGridStep.
    std::vector<double> reweight;
    // --critical: the critical point from the Starts at every size, all at
    // the one temperature, each reweighted to the grid (CriticalPoint.h);
    // implies summary (no rows).
    bool critical = false;
    std::string curvesPath;  // --curves: each size's reweighted curves go there (only with --critical)

    long LastStart() const { return firstStart + starts - 1; }
    // Whether each Start is analysed: for the summary, the chains file or both.
    bool Analysed() const { return summary || !chainsPath.empty(); }
};

struct BatchParseResult {
    BatchOptions options;
    std::string error;   // empty when the command line is good
};

// Parses argv[1...]. Accepts "--name value" and "--name=value" (a flag given
// a value with "=" is a fault, also as "-h=..."; "-hh" is -h twice);
// counts are plain decimal digits, the temperature a decimal number. In the
// first form a value that looks like an option (LooksLikeOption.h: "--..."
// or "-h") is taken for the next option, so the value is missing; the second
// form takes any value. An option given twice has each value checked and
// the last one counts (--merge: each one's files count).
// A fault is reported in error, with the arguments it names shown by
// Shown(). The faults are found in this order, each kind in the order of
// the arguments: a value's place (missing, or given to a flag; "--"), then
// a value itself, then an unknown option or an argument, then --merge with
// another option, then the rules between options (scans, --discard,
// --frame-every, --continue, --update, --piece, Starts that would repeat an
// earlier Start: see DistinctStarts).
// --merge takes every argument after it up to the next option as a file.
BatchParseResult ParseBatchArguments(const std::vector<std::string>& arguments);

// The text of --help: every option with its range and default.
std::string BatchHelpText();
