#pragma once
// The Starts of ising-batch, each made by the Start driver (StartDriver.h)
// through run control exactly as a press of the Start button would be, with
// a callback that records a row or a measurement between passes.

#include "BatchOptions.h"
#include "RowOutput.h"
#include "RunSummary.h"
#include "WindowOperations.h"

#include <functional>
#include <optional>
#include <vector>

class FrameWriter;

// The CSV header row, without its line end.
extern const char* const BatchHeader;

// Prepares a batch whose rows go to output (which must outlive the batch);
// progress goes to stderr if showProgress. Sets the simulation's
// temperature, seed and start kind from options for the Starts to come.
// Contract: options as ParseBatchArguments leaves them (discard in force).
void BeginBatch(const BatchOptions& options, RowOutput& output, bool showProgress);

// Where the frames go, prepared before the run (which must outlive it), or
// nullptr for none. Kept across BeginBatch, so that a worker forked after
// it writes through the same folder.
void WriteFramesThrough(FrameWriter* frames);

// Whether BeginBatch was asked to show progress.
bool BatchShowsProgress();

// Where a Start runs in a worker whose rows do not show its progress (the
// summary has none): report gets the Start and its sweeps done at the end
// of a pass, at most every tenth of a second, to hand them to the parent.
// Call after BeginBatch, which forgets it.
using PassReport = std::function<void(long start, long sweepsDone)>;
void ReportPasses(PassReport report);

// The batch's pump and painter, to be installed with SetWindowOperations
// before RunBatchStarts (a test may wrap them).
WindowOperations BatchOperations();

// Makes the Starts one after another, from where the random stream stands at
// the first of them in the whole ensemble, each with its sweeps, and writes
// their rows (none with options.summary) and frames; when options.Analysed(),
// measures every sweep after the discarded ones and analyses each Start as
// its own chain. Returns early, with the rows so far whole, when an ending
// signal arrives, the output fails or a frame cannot be written; the caller
// tells which from EndingSignal(), the output and BatchFailure(). When
// analysed, returns the analysis of each Start completed, in order (all of
// them unless it returned early); otherwise nothing.
std::vector<ChainResult> RunBatchStarts();

// Makes Start start alone, from wherever the random stream stands,
// as RunBatchStarts makes it; returns early as RunBatchStarts does. A worker
// sets RandomCounter to DrawCounterAtStart(start, sweeps) first. When
// analysed, returns its chain's analysis if the Start was completed.
std::optional<ChainResult> RunBatchStart(long start);

// Why the batch could not go on (a frame that could not be written), or empty.
const std::string& BatchFailure();

// Where the Starts run in workers: a row of Start start at sweepsDone, or a
// report of its passes, was passed on, in order. Counts its sweeps for the
// speed and shows progress.
void CountPassedOnRow(long start, long sweepsDone);
// The same where the pieces of work are not the Starts (a scan's Start at
// each temperature, piece counting them all in order): a new piece begins
// its count of sweeps anew even where its Start's number is the last one's.
void CountPassedOnPiece(long piece, long start, long sweepsDone);

// On stderr, when progress was shown: sweeps made and sweeps per second.
void ShowBatchSpeed();
