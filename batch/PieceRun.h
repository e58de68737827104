#pragma once
// One piece of ising-batch's work (RunPlan.h): a Start at one point, made by
// the Start driver (StartDriver.h) through run control exactly as a press of
// the Start button would be, with a callback that records a row, a
// measurement and a frame between passes. The same code makes a piece in
// this process and in a worker; only where its rows go and who hears of its
// passes differ.

#include "BatchOptions.h"
#include "RowOutput.h"
#include "RunSummary.h"
#include "WindowOperations.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FrameWriter;

// The CSV header row, without its line end.
extern const char* const BatchHeader;

// Called at every pass boundary of a piece with its sweeps done so far,
// 0 ... sweeps, after the pass's row is written.
using PassReport = std::function<void(long sweepsDone)>;

// The pump and painter a piece is made with: install them with
// SetWindowOperations before Run (a test may wrap them). The painter counts
// the cells painted, process-wide as the painter is a plain function.
WindowOperations PieceOperations();

// Where the frames go, prepared before the run (which must outlive it), or
// nullptr for none. Set once, before any worker is forked, so that a worker
// writes through the same folder.
void WriteFramesThrough(FrameWriter* frames);

// Makes the Starts of one point, or of a group of points that one Start
// goes through in turn (--continue: the fields of a side, each from the
// lattice the one before left). Holds one Start's measurements at a time,
// and keeps their storage for the next.
class PieceRunner {
public:
    // points: the options at each point of the group, in the order made, as
    // RunPlan gives them (one side and temperature for all, the fields in
    // turn); rows: where the rows go (none with the summary), which must
    // outlive the runner. Sets the simulation's side, temperature, field,
    // update rule, seed and start kind for the Starts to come.
    PieceRunner(std::vector<BatchOptions> points, RowOutput& rows);
    PieceRunner(const BatchOptions& point, RowOutput& rows) : PieceRunner(std::vector<BatchOptions>{point}, rows) {}

    // Makes Start start from wherever the random stream stands (the caller
    // sets RandomCounter, DrawCounterAtStart for a piece on its own), with
    // every point's sweeps, its rows (none with the summary) and its frames;
    // when analysed, measures every sweep of each point after its discarded
    // ones. Returns early, with the rows so far whole, when an ending signal
    // arrives, the rows cannot go out or a frame cannot be written (then
    // Failure() says why). When analysed, returns each point's analysis, in
    // the group's order, if the Start was completed; otherwise none.
    std::vector<ChainResult> Run(long start, const PassReport& report);

    // Why the Start could not go on (a frame that could not be written), or empty.
    const std::string& Failure() const { return failure_; }

private:
    bool TakePass(long sweepsDone, const PassReport& report);
    void RecordPass(long sweepsDone);
    void BeginPass();
    void WriteRow(long pass);
    bool WriteFrame(long pass);
    bool MustEnd() const;
    ChainResult AnalyseCurrent();
    void ApplyPoint(const BatchOptions& point);

    std::vector<BatchOptions> points_;
    BatchOptions point_;        // the point being made
    size_t pointIndex_ = 0;     // its place in points_
    std::vector<ChainResult> chains_;   // the points done of the Start being made
    RowOutput& rows_;
    long start_ = 0;
    // The counts when the current pass began: a row's accepted and painted
    // are those of its own pass (for pass 0, the start configuration).
    uint64_t paintedAtPassStart_ = 0;
    uint64_t acceptedAtPassStart_ = 0;
    std::string failure_;
    ChainSeries series_;   // when analysed: the Start's measurements after its discarded sweeps
};
