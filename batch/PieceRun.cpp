#include "PieceRun.h"

#include "RunPlan.h"

#include "EndingSignals.h"
#include "EquilibrationCut.h"
#include "FrameLabel.h"
#include "FrameSeries.h"
#include "FrameWriter.h"
#include "LatticePicture.h"
#include "RowText.h"
#include "Reweighting.h"

#include "LatticeUpdate.h"
#include "Observables.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "StartDriver.h"

#include <unistd.h>
#include <utility>
#include <vector>

const char* const BatchHeader = RowHeader;

namespace {
uint64_t PaintedTotal = 0;   // painter calls since program start
// The frame folder, and a frame's bytes kept from one frame to the next.
FrameWriter* Frames = nullptr;
std::vector<unsigned char> FrameBytes;

void CountPaint(int32_t, int32_t, Spin)
{
    ++PaintedTotal;
}
}  // namespace

void WriteFramesThrough(FrameWriter* frames)
{
    Frames = frames;
}

WindowOperations PieceOperations()
{
    return {StartDriverPump, nullptr, CountPaint};
}

PieceRunner::PieceRunner(std::vector<BatchOptions> points, RowOutput& rows)
    : points_(std::move(points)), point_(points_.front()), rows_(rows)
{
    if (point_.Analysed()) {
        const size_t kept = static_cast<size_t>(point_.sweeps - point_.discard);
        series_.energy.reserve(kept);
        series_.magnetisation.reserve(kept);
        series_.acceptedFlips.reserve(kept);
    }
    SetLatticeSide(point_.size);
    SetUpdateRule(point_.update);
    SetRunSeed(point_.seed);
    SetStartKind(point_.start);
    ApplyPoint(point_);
}

// What may change from one point of a group to the next: read by the
// acceptance table, which run control builds at the Start, and rebuilt here
// between passes for a point after the first.
void PieceRunner::ApplyPoint(const BatchOptions& point)
{
    SetTemperature(point.temperature);
    SetField(point.field);
}

ChainResult PieceRunner::AnalyseCurrent()
{
    const size_t cut = point_.discardAuto ? ChooseEquilibrationCut(series_) : 0;
    series_.DropFront(cut);
    ChainResult result = AnalyseChain(series_, ModelOf(point_));
    result.discarded = static_cast<size_t>(point_.discard) + cut;
    result.clustersPerSweep = static_cast<unsigned long long>(WolffClustersInUse());
    // The grid from the series kept, in blocks long against the chain's
    // slowest mode; a series too short to split has none.
    if (!point_.reweight.empty() && series_.energy.size() >= static_cast<size_t>(FewestReweightBlocks)) {
        const size_t n = series_.energy.size();
        const int blocks = ReweightBlocksFor(n, result.observables[static_cast<int>(SummaryObservable::Energy)].slowestTau);
        result.reweighted.reserve(point_.reweight.size());
        for (const double to : point_.reweight)
            result.reweighted.push_back(Reweight(series_.energy, series_.magnetisation, ModelOf(point_).Sites(),
                                                 point_.temperature, to, blocks));
    }
    return result;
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
    std::string error;
    if (!Frames)
        error = "no frame folder was prepared";
    const std::string label =
        point_.frameLabel ? FrameLabelText(pass, point_.temperature, point_.size, point_.field) : std::string();
    if (!Frames || !EncodeLabelledLatticePng(point_.cell, PngPixelDepth::OneBit, label, FrameBytes, error) ||
        !Frames->Write(start_, pass, FrameBytes, error)) {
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
    const long pointBegins = point_.sweeps * static_cast<long>(pointIndex_);
    RecordPass(sweepsDone - pointBegins);
    // The last pass of a point of a group: its analysis, then the next point
    // from the next sweep on.
    if (sweepsDone - pointBegins == point_.sweeps && pointIndex_ + 1 < points_.size()) {
        if (point_.Analysed())
            chains_.push_back(AnalyseCurrent());
        series_.Clear();
        point_ = points_[++pointIndex_];
        ApplyPoint(point_);
        BuildAcceptTable();
    }
    BeginPass();
    if (report)
        report(sweepsDone);
    return !rows_.Failed() && failure_.empty();
}

std::vector<ChainResult> PieceRunner::Run(long start, const PassReport& report)
{
    start_ = start;
    series_.Clear();
    chains_.clear();
    if (pointIndex_ != 0) {   // the last Start went through the group
        pointIndex_ = 0;
        point_ = points_.front();
        ApplyPoint(point_);
    }
    // Whether or not the last run ended with a pump, the Start begins pass 0.
    BeginPass();
    const long sweeps = point_.sweeps * static_cast<long>(points_.size());
    const bool complete = DriveStart(sweeps, [this, &report](long sweepsDone) { return TakePass(sweepsDone, report); });
    if (!point_.Analysed() || !complete || MustEnd())
        return {};
    chains_.push_back(AnalyseCurrent());
    return std::move(chains_);
}
