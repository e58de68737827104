#include "PieceRun.h"

#include "EndingSignals.h"
#include "EquilibrationCut.h"
#include "FrameLabel.h"
#include "FrameSeries.h"
#include "LatticePicture.h"
#include "RowText.h"
#include "SnapshotFile.h"

#include "Observables.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "StartDriver.h"
#include "TorusSolution.h"

#include <unistd.h>
#include <vector>

// The summary's exact values are those of this lattice.
static_assert(ProgramLatticeSide == LatticeSide, "TorusSolution.h's lattice is the simulation's");

const char* const BatchHeader = RowHeader;

namespace {
uint64_t PaintedTotal = 0;   // painter calls since program start

void CountPaint(int32_t, int32_t, Spin)
{
    ++PaintedTotal;
}
}  // namespace

WindowOperations PieceOperations()
{
    return {StartDriverPump, nullptr, CountPaint};
}

PieceRunner::PieceRunner(const BatchOptions& point, RowOutput& rows) : point_(point), rows_(rows)
{
    if (point.Analysed()) {
        const size_t kept = static_cast<size_t>(point.sweeps - point.discard);
        series_.energy.reserve(kept);
        series_.magnetisation.reserve(kept);
        series_.acceptedFlips.reserve(kept);
    }
    SetTemperature(point.temperature);
    SetRunSeed(point.seed);
    SetStartKind(point.start);
}

void PieceRunner::WriteRow(long pass)
{
    const uint64_t accepted = AcceptedFlipCount - acceptedAtPassStart_;
    const uint64_t painted = PaintedTotal - paintedAtPassStart_;
    char row[RowTextSize];
    const size_t size = FormatRow(row, start_, pass, accepted, painted);
    rows_.Write(row, size);
}

void PieceRunner::BeginPass()
{
    acceptedAtPassStart_ = AcceptedFlipCount;
    paintedAtPassStart_ = PaintedTotal;
}

// Whether the Start must end now: a signal arrived, a frame failed, or the
// rows cannot go out (as the output last found: TakePass polls it).
bool PieceRunner::MustEnd() const
{
    return EndingSignal() != 0 || !failure_.empty() || rows_.Failed();
}

// The frame of the current Start after pass, written whole or not at all;
// false with failure_ set if it could not be.
bool PieceRunner::WriteFrame(long pass)
{
    const std::string path = FramePath(point_.framesPath, start_, pass);
    std::vector<unsigned char> bytes;
    SnapshotFile frame("frame");
    std::string error;
    const std::string label =
        point_.frameLabel ? FrameLabelText(pass, point_.temperature, point_.size, point_.field) : std::string();
    if (!EncodeLabelledLatticePng(point_.cell, PngPixelDepth::OneBit, label, bytes, error) ||
        !frame.Prepare(path, STDOUT_FILENO, error) || !frame.Commit(bytes, error)) {
        failure_ = error;
        return false;
    }
    return true;
}

// The pass just done, for the lattice after sweepsDone sweeps: its row if
// one is due (not with the summary), its measurement if the Start is
// analysed (every sweep after the discarded ones), and its frame if one is
// wanted.
void PieceRunner::RecordPass(long sweepsDone)
{
    const bool last = sweepsDone == point_.sweeps;
    if (point_.Analysed() && sweepsDone > point_.discard) {
        const LatticeMeasures measures = MeasureLattice();
        series_.Add(measures.energyPerSpin, measures.magnetisationPerSpin,
                    static_cast<double>(AcceptedFlipCount - acceptedAtPassStart_));
    }
    if (!point_.summary && (sweepsDone % point_.every == 0 || last))
        WriteRow(sweepsDone);
    const FrameSpacing spacing{point_.frameEvery, point_.framesPerDecade};
    if (!point_.framesPath.empty() && IsFramePass(sweepsDone, spacing, point_.sweeps))
        WriteFrame(sweepsDone);
}

// At every pass boundary of a Start: the sweeps of the passes before it
// are done. False when the Start must end.
bool PieceRunner::TakePass(long sweepsDone, const PassReport& report)
{
    // Once a pass: rows that have waited go out, and a reader that went
    // away is noticed.
    rows_.Poll();
    if (MustEnd())
        return false;
    RecordPass(sweepsDone);
    BeginPass();
    if (report)
        report(sweepsDone);
    return !rows_.Failed() && failure_.empty();
}

std::optional<ChainResult> PieceRunner::Run(long start, const PassReport& report)
{
    start_ = start;
    series_.Clear();
    // Whether or not the last run ended with a pump, the Start begins pass 0.
    BeginPass();
    const bool complete =
        DriveStart(point_.sweeps, [this, &report](long sweepsDone) { return TakePass(sweepsDone, report); });
    if (!point_.Analysed() || !complete || MustEnd())
        return std::nullopt;
    const size_t cut = point_.discardAuto ? ChooseEquilibrationCut(series_) : 0;
    series_.DropFront(cut);
    ChainResult result = AnalyseChain(series_, point_.temperature, SiteCount);
    result.discarded = static_cast<size_t>(point_.discard) + cut;
    return result;
}
