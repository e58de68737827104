#include "BatchRun.h"

#include "EndingSignals.h"
#include "EquilibrationCut.h"
#include "FrameSeries.h"
#include "LatticePicture.h"
#include "RowText.h"
#include "SnapshotFile.h"
#include "StartDraws.h"

#include "Observables.h"
#include "RunControl.h"
#include "RunSummary.h"
#include "SpinLattice.h"
#include "StartDriver.h"
#include "TorusSolution.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

// The summary's exact values are those of this lattice.
static_assert(ProgramLatticeSide == DefaultLatticeSide, "TorusSolution.h's lattice is the simulation's");

const char* const BatchHeader = RowHeader;

namespace {
using Clock = std::chrono::steady_clock;

constexpr double ProgressAfterSeconds = 1.0;     // a run shorter than this shows nothing
constexpr double ProgressEverySeconds = 0.5;
constexpr double PassReportEverySeconds = 0.1;   // a worker's passes, to the parent's progress

struct BatchState {
    BatchOptions options;
    RowOutput* output = nullptr;
    long start = 0;                  // 1-based number of the current Start
    uint64_t paintedTotal = 0;       // painter calls since program start
    // The counts when the current pass began: a row's accepted and painted
    // are those of its own pass (for pass 0, the start configuration).
    uint64_t paintedAtPassStart = 0;
    uint64_t acceptedAtPassStart = 0;
    bool showProgress = false;
    PassReport passReport;           // where a worker reports its passes; empty: nowhere
    Clock::time_point lastPassReport;
    bool progressShown = false;
    Clock::time_point began;
    Clock::time_point lastProgress;
    uint64_t sweepsTotal = 0;        // sweeps of all Starts so far
    std::string failure;             // why the batch could not go on (a frame write)
    // When analysed: the current Start's measurements after its discarded
    // sweeps.
    ChainSeries series;
    // Where the Starts run in workers: the piece (the Start, or a scan's
    // piece) and pass of the last row or report passed on by the parent.
    long passedOnPiece = 0;
    long passedOnPass = 0;
};

BatchState State;

void CountPaint(int32_t, int32_t, Spin)
{
    ++State.paintedTotal;
}

double SecondsSince(Clock::time_point then)
{
    return std::chrono::duration<double>(Clock::now() - then).count();
}

void WriteRow(long pass)
{
    const uint64_t accepted = AcceptedFlipCount - State.acceptedAtPassStart;
    const uint64_t painted = State.paintedTotal - State.paintedAtPassStart;
    char row[RowTextSize];
    const size_t size = FormatRow(row, State.start, pass, accepted, painted);
    State.output->Write(row, size);
}

void BeginPass()
{
    State.acceptedAtPassStart = AcceptedFlipCount;
    State.paintedAtPassStart = State.paintedTotal;
}

void ShowProgress(long sweepsDone)
{
    const double elapsed = SecondsSince(State.began);
    if (elapsed < ProgressAfterSeconds || SecondsSince(State.lastProgress) < ProgressEverySeconds)
        return;
    State.lastProgress = Clock::now();
    State.progressShown = true;
    std::fprintf(stderr, "\rstart %ld/%ld  pass %ld/%ld  %.0f sweeps/s   ", State.start, State.options.LastStart(),
                 sweepsDone, State.options.sweeps, static_cast<double>(State.sweepsTotal) / elapsed);
}

// Whether the batch must end now: a signal arrived, a frame failed, or the
// rows cannot go out (as the output last found: TakePass polls it).
bool MustEnd()
{
    return EndingSignal() != 0 || !State.failure.empty() || State.output->Failed();
}

// The frame of the current Start after pass, written whole or not at all;
// false with State.failure set if it could not be.
bool WriteFrame(long pass)
{
    const std::string path = FramePath(State.options.framesPath, State.start, pass);
    std::vector<unsigned char> bytes;
    SnapshotFile frame("frame");
    std::string error;
    if (!EncodeLatticePicture(PictureFormat::Png, State.options.cell, bytes, error) ||
        !frame.Prepare(path, STDOUT_FILENO, error) || !frame.Commit(bytes, error)) {
        State.failure = error;
        return false;
    }
    return true;
}

// The pass just done, for the lattice after sweepsDone sweeps: its row if
// one is due (not with the summary), its measurement if the Start is
// analysed (every sweep after the discarded ones), and its frame if one is
// wanted.
void RecordPass(long sweepsDone)
{
    const bool last = sweepsDone == State.options.sweeps;
    if (State.options.Analysed() && sweepsDone > State.options.discard) {
        const LatticeMeasures measures = MeasureLattice();
        State.series.Add(measures.energyPerSpin, measures.magnetisationPerSpin,
                         static_cast<double>(AcceptedFlipCount - State.acceptedAtPassStart));
    }
    if (!State.options.summary && (sweepsDone % State.options.every == 0 || last))
        WriteRow(sweepsDone);
    const FrameSpacing spacing{State.options.frameEvery, State.options.framesPerDecade};
    if (!State.options.framesPath.empty() && IsFramePass(sweepsDone, spacing, State.options.sweeps))
        WriteFrame(sweepsDone);
}

// At every pass boundary of a Start: the sweeps of the passes before it
// are done. False when the batch must end.
bool TakePass(long sweepsDone)
{
    if (sweepsDone > 0)
        ++State.sweepsTotal;
    // Once a pass: rows that have waited go out, and a reader that went
    // away is noticed.
    State.output->Poll();
    if (MustEnd())
        return false;
    RecordPass(sweepsDone);
    BeginPass();
    if (State.passReport && SecondsSince(State.lastPassReport) >= PassReportEverySeconds) {
        State.lastPassReport = Clock::now();
        State.passReport(State.start, sweepsDone);
    }
    if (State.showProgress)
        ShowProgress(sweepsDone);
    return !State.output->Failed() && State.failure.empty();
}
}  // namespace

void BeginBatch(const BatchOptions& options, RowOutput& output, bool showProgress)
{
    State = BatchState{};
    State.options = options;
    State.output = &output;
    State.showProgress = showProgress;
    State.began = State.lastProgress = Clock::now();
    if (options.Analysed()) {
        State.series.energy.reserve(static_cast<size_t>(options.sweeps - options.discard));
        State.series.magnetisation.reserve(static_cast<size_t>(options.sweeps - options.discard));
        State.series.acceptedFlips.reserve(static_cast<size_t>(options.sweeps - options.discard));
    }
    SetTemperature(options.temperature);
    SetRunSeed(options.seed);
    SetStartKind(options.start);
}

void ReportPasses(PassReport report)
{
    State.passReport = std::move(report);
    State.lastPassReport = Clock::now();
}

bool BatchShowsProgress()
{
    return State.showProgress;
}

WindowOperations BatchOperations()
{
    return {StartDriverPump, nullptr, CountPaint};
}

std::optional<ChainResult> RunBatchStart(long start)
{
    State.start = start;
    State.series.Clear();
    // Whether or not the last run ended with a pump, the Start begins pass 0.
    BeginPass();
    const bool complete = DriveStart(State.options.sweeps, TakePass);
    if (!State.options.Analysed() || !complete || MustEnd())
        return std::nullopt;
    const size_t cut = State.options.discardAuto ? ChooseEquilibrationCut(State.series) : 0;
    State.series.DropFront(cut);
    ChainResult result = AnalyseChain(State.series, State.options.temperature, CurrentLatticeSide() * CurrentLatticeSide());
    result.discarded = static_cast<size_t>(State.options.discard) + cut;
    return result;
}

std::vector<ChainResult> RunBatchStarts()
{
    std::vector<ChainResult> chains;
    RandomCounter = DrawCounterAtStart(State.options.firstStart, State.options.sweeps);
    for (long start = State.options.firstStart; start <= State.options.LastStart() && !MustEnd(); ++start)
        if (const std::optional<ChainResult> chain = RunBatchStart(start))
            chains.push_back(*chain);
    return chains;
}

const std::string& BatchFailure()
{
    return State.failure;
}

void CountPassedOnRow(long start, long sweepsDone)
{
    CountPassedOnPiece(start, start, sweepsDone);
}

void CountPassedOnPiece(long piece, long start, long sweepsDone)
{
    if (piece != State.passedOnPiece) {
        State.passedOnPiece = piece;
        State.passedOnPass = 0;
    }
    State.start = start;
    State.sweepsTotal += static_cast<uint64_t>(sweepsDone - State.passedOnPass);
    State.passedOnPass = sweepsDone;
    if (State.showProgress)
        ShowProgress(sweepsDone);
}

void ShowBatchSpeed()
{
    if (!State.progressShown && !(State.showProgress && State.sweepsTotal > 0))
        return;
    const double elapsed = SecondsSince(State.began);
    std::fprintf(stderr, "\r%llu sweeps in %.2f s: %.0f sweeps/s                    \n",
                 static_cast<unsigned long long>(State.sweepsTotal), elapsed,
                 elapsed > 0 ? static_cast<double>(State.sweepsTotal) / elapsed : 0.0);
}
