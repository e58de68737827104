#pragma once
// Command line of ising-batch.

#include "RunControl.h"
#include "RunSettings.h"
#include "SpinLattice.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr long MaxBatchSweeps = 500000;
constexpr long MaxBatchStarts = 1000;
constexpr long MaxBatchFirstStart = 4096;   // the most different Starts a seed gives (MostDistinctStarts)
constexpr int MinBatchCell = 1;      // as the pictures allow
constexpr int MaxBatchCell = 16;
constexpr int MinBatchJobs = 1;      // as the worker pool allows
constexpr int MaxBatchJobs = 256;
constexpr int MaxBatchFramesPerDecade = 100;   // as the frame series allows
constexpr long DefaultDiscardDivisor = 10;   // a tenth of the sweeps

struct BatchOptions {
    long sweeps = 1000;      // 0 ... MaxBatchSweeps, per Start
    long starts = 1;         // 1 ... MaxBatchStarts
    // The number of the first Start in the ensemble, 1 ... MaxBatchFirstStart:
    // the run makes Starts firstStart ... LastStart() of it, each exactly as
    // a run of all the Starts before it would.
    long firstStart = 1;
    long every = 1;          // >= 1: a row every this many sweeps
    std::string snapshotPath;  // empty: no snapshot
    bool help = false;       // --help or -h
    bool version = false;    // --version
    // Every temperature given, in order (several make a scan); after parsing
    // at least one, DefaultTemperature unless given.
    std::vector<double> temperatures;
    double temperature = DefaultTemperature;   // finite, > 0; after parsing the first of temperatures
    int32_t seed = RunSeed;                    // SmallestRunSeed ... LargestRunSeed
    StartChoice startChoice = StartChoice::Hot;
    StartKind start = StartKind::Hot;          // after parsing: startChoice's kind at temperature
    bool summary = false;    // the statistics instead of the rows
    // Sweeps of each Start left out of the statistics. After parsing, the
    // value in force: sweeps / DefaultDiscardDivisor unless given, and with
    // --summary below sweeps.
    long discard = -1;
    // --discard auto: each Start's cut chosen from its data
    // (EquilibrationCut.h); discard is then 0.
    bool discardAuto = false;
    int cell = 1;            // MinBatchCell ... MaxBatchCell: pixels a spin takes in pictures
    std::string framesPath;  // folder of the frame pictures; empty: none
    long frameEvery = 1;     // >= 1: a frame every this many sweeps (only with framesPath)
    // 0, or frames spaced evenly in the logarithm of the sweeps, this many
    // a decade, 1 ... MaxBatchFramesPerDecade (only with framesPath, not with
    // frameEvery given).
    int framesPerDecade = 0;
    bool framesReplace = false;   // remove the folder's earlier frames first (only with framesPath)
    int jobs = 0;            // MinBatchJobs ... MaxBatchJobs; 0 after parsing: not given
    std::string chainsPath;  // where each Start's analysis goes (--chains); empty: nowhere
    // --merge: the chains files whose Starts make the summary; no Starts run,
    // and no other option is given.
    std::vector<std::string> mergePaths;

    long LastStart() const { return firstStart + starts - 1; }
    // Whether each Start is analysed: for the summary, the chains file or both.
    bool Analysed() const { return summary || !chainsPath.empty(); }
};

struct BatchParseResult {
    BatchOptions options;
    std::string error;   // empty when the command line is good
};

// Parses argv[1...] (with CLI11). Accepts "--name value" and "--name=value"
// (a flag given a value with "=" is a fault, also as "-h=...");
// counts are plain decimal digits, the temperature a decimal number. In the
// first form a value that begins with "--" (or is "-h") is taken for the
// next option, so the value is missing; the second form takes any value.
// A fault is reported in error, with the arguments it names shown by
// Shown(); a value's fault is found before an unknown argument's, and the
// rules between options (--discard, --frame-every, --merge alone, Starts
// that would repeat an earlier Start: see DistinctStarts) are checked last.
// --merge takes every argument after it up to the next option as a file.
BatchParseResult ParseBatchArguments(const std::vector<std::string>& arguments);

// The text of --help: every option with its range and default.
std::string BatchHelpText();
