// ising-batch: the simulation without a window, for the numbers rather than
// the picture. Each Start is driven through run control exactly as a press of
// the Start button would be, with a pump that records a row between passes.
//
// With --summary, standard output holds instead the table of the run's
// statistics, written once the last Start is done: the whole table or none.
//
// With more than one Start and --jobs other than 1, the Starts run in worker
// processes (BatchWorkers.h) with the same rows or summary, frames and
// snapshot. With --piece K/N the run makes one share of its pieces
// (PieceShares.h): a scan's share writes its chains file and no table.
//
// Every way it ends leaves whole rows on standard output, either the
// complete snapshot or none, the frame folder's earlier frames as they were
// unless a complete new series took their place (FrameWriter.h), and no
// temporary file: a bad argument or an unusable output, snapshot path or
// frame folder before any work (status 2, or 1 for standard output), a
// failed write or a failed worker at once (status 1), an ending signal at
// the next pass (by that signal, status 128 + its number).

#include "BatchOptions.h"
#include "PieceExecutor.h"
#include "PieceRun.h"
#include "RunPlan.h"
#include "ChainsFile.h"
#include "CriticalRun.h"
#include "ReweightTable.h"
#include "DescriptorWrites.h"
#include "EndingSignals.h"
#include "EnsembleMerge.h"
#include "FrameFolder.h"
#include "FrameSeries.h"
#include "FrameWriter.h"
#include "IsingVersion.h"
#include "LatticePicture.h"
#include "ParallelStarts.h"
#include "PathParts.h"
#include "RowOutput.h"
#include "ShownText.h"
#include "SnapshotFile.h"
#include "StartDraws.h"
#include "StandardStreams.h"
#include "SweepKernelChoice.h"

#include "ModelSettings.h"
#include "RunSettings.h"
#include "ScanTable.h"
#include "SummaryTable.h"

#include "WindowOperations.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
constexpr int UsageExitStatus = 2;
constexpr int FailureExitStatus = 1;
// The summary's table went out whole: what an interruption after it leaves
// says so.
bool TableOut = false;
const char* const OutOfMemoryMessage =
    "ising-batch: out of memory; the output so far is complete, no snapshot written\n";

// Every Start and pass the command line allows has a frame name; no Start
// beyond the last different one is ever run (DistinctStarts).
static_assert(MaxBatchStarts <= MaxFrameStart && MaxBatchSweeps <= MaxFramePass);
static_assert(MostDistinctStarts <= MaxFrameStart);

// What the heap must be able to give at the start: more than the C++
// runtime's reserve for throwing exceptions takes (about 72 KB, its first
// allocation, made before main), less than malloc's threshold for a mapping
// of its own (128 KB). Where the reserve exists this comes from the heap it
// began, and a later bad_alloc is thrown and reported; where it does not (an
// address space of under about 7 MB), this fails too, and the first
// allocation's bad_alloc, which could not be thrown, would end the program in
// std::terminate.
constexpr size_t StartupHeapBytes = 96 * 1024;
void* volatile StartupProbe = nullptr;   // volatile: the allocation is made, not optimised away

bool HeapHasRoom()
{
    StartupProbe = std::malloc(StartupHeapBytes);
    const bool room = StartupProbe != nullptr;
    std::free(StartupProbe);
    StartupProbe = nullptr;
    return room;
}

// The run's frames: reached from every way the program ends, so that a new
// series that is not complete never takes the earlier one's place.
FrameWriter Frames;

void Say(const std::string& message)
{
    std::fprintf(stderr, "ising-batch: %s\n", message.c_str());
}

int Fail(int status, const std::string& message)
{
    Say(message);
    return status;
}

int OutputFailed(const RowOutput& output)
{
    std::string message = std::string("cannot write to standard output: ") + std::strerror(output.Error());
    if (output.PartialRowLeft())
        message += "; part of the last row stays in the file, as more was written after it";
    return Fail(FailureExitStatus, message);
}

// What a run's interruption leaves: the rows so far, or with the summary
// none of it unless the table went out.
std::string WhatIsLeft(bool summary, bool tableOut)
{
    if (!summary)
        return "rows so far are complete, no snapshot written";
    return tableOut ? "the summary is complete, no snapshot written" : "no summary written, no snapshot written";
}

// Ends the program by the signal that arrived, after saying what is left.
[[noreturn]] void EndBySignalWithMessage(int signal, const std::string& left)
{
    // A reader that went away wants no more output; nor does a terminal
    // that hung up, but it does no harm.
    if (signal == SIGXFSZ)
        Say("file size limit reached; " + left);
    else if (signal == SIGXCPU)
        Say("CPU time limit reached; " + left);
    else if (signal != SIGPIPE)
        Say("interrupted; " + left);
    Frames.Abandon();
    EndBySignal(signal);
}

[[noreturn]] void EndBySignalWithMessage(int signal, bool summary)
{
    EndBySignalWithMessage(signal, WhatIsLeft(summary, false));
}

// Text for --help or --version; 0 or 1 by whether it could be written.
int WriteText(RowOutput& output, const std::string& text)
{
    if (!output.Write(text.data(), text.size()) || !output.Flush())
        return OutputFailed(output);
    return 0;
}

// Workers that are not needed make no difference but cost a process each.
int JobsFor(const RunPlan& plan)
{
    const int jobs = plan.options.jobs != 0 ? plan.options.jobs : AvailableProcessors();
    return static_cast<int>(std::min<long>(jobs, plan.PieceCount()));
}

// A table whole or not at all; 0 when it is out, or the exit status after
// the message. Ends the program for an ending signal.
int WriteTableWhole(const std::string& table, RowOutput& output)
{
    const off_t tableStart = NextWriteOffset(STDOUT_FILENO);   // -1 for a pipe or terminal
    const unsigned long long outBefore = output.BytesOut();
    if (output.Write(table.data(), table.size()) && output.Flush()) {
        TableOut = true;
        return 0;
    }
    // A regular file keeps none of a table cut short (a full disk, a file
    // size limit) unless another writer appended after it; a pipe or
    // terminal keeps what it took.
    const CutBack cut = tableStart >= 0 ? CutOwnBytesBack(STDOUT_FILENO, tableStart) : CutBack::NotAFile;
    std::string kept;   // what stays of the table, if anything
    if (cut == CutBack::OthersAfter)
        kept = "the part of the summary written stays in the file, as more was written after it";
    else if (cut != CutBack::Done && output.BytesOut() > outBefore)
        kept = "the summary was cut short after " + std::to_string(output.BytesOut() - outBefore) + " of " +
               std::to_string(table.size()) + " bytes";
    if (EndingSignal() != 0)   // the table's write met the file size limit or a closed pipe
        EndBySignalWithMessage(EndingSignal(), (kept.empty() ? "no summary written" : kept) + ", no snapshot written");
    std::string message = std::string("cannot write to standard output: ") + std::strerror(output.Error());
    return Fail(FailureExitStatus, kept.empty() ? message : message + "; " + kept);
}

// The table of the run's statistics, whole or not at all; 0 when it is out,
// or the exit status after the message. Ends the program for an ending
// signal. With sayDiscard, stderr first says how many sweeps each Start
// left out (--discard auto).
int WriteSummary(const std::vector<ChainResult>& chains, const ModelPoint& point, RowOutput& output, bool sayDiscard)
{
    const std::vector<SummaryRow> rows = CombineChains(chains, point);
    // With --reweight, the reweighted table after an empty line, in the same write.
    const std::string reweighted = SameGrid(chains) ? "\n" + FormatReweightCsv(chains, point) : std::string();
    if (const int status = WriteTableWhole(FormatSummaryCsv(rows) + reweighted, output))
        return status;
    if (sayDiscard)
        Say(DiscardNotice(chains));
    if (const std::string clusters = ClusterNotice(chains, point.Sites()); !clusters.empty())
        Say(clusters);
    NoticesExplained explained;
    for (const std::string& notice : SummarisedNotices(rows, explained))
        Say(notice);
    return 0;
}

// The scan's table, a row per temperature from the same rows as each
// temperature's own summary; as WriteSummary.
int WriteScanSummary(const RunPlan& plan, const std::vector<std::vector<ChainResult>>& chains, RowOutput& output)
{
    std::vector<ScanPoint> points;
    for (size_t p = 0; p < plan.points.size(); ++p)
        points.push_back({plan.KeysOf(p), CombineChains(chains[p], ModelOf(plan.points[p]))});
    if (const int status = WriteTableWhole(FormatScanCsv(plan.KeyNames(), points), output))
        return status;
    NoticesExplained explained;   // each note's explanation once, where it first appears
    for (size_t p = 0; p < points.size(); ++p) {
        const std::string at = "at " + plan.PointName(p) + ": ";
        if (plan.options.discardAuto)
            Say(at + DiscardNotice(chains[p]));
        if (const std::string clusters = ClusterNotice(chains[p], ModelOf(plan.points[p]).Sites()); !clusters.empty())
            Say(at + clusters);
        for (const std::string& notice : SummarisedNotices(points[p].rows, explained))
            Say(at + notice);
    }
    return 0;
}

// --critical: the analysis's table, whole or not at all, and the curves
// file prepared before the run if one is wanted; 0 when both are out, or
// the exit status after the message. An analysis that cannot be made (the
// curves do not cross within the grid) writes no table but the curves,
// which show why.
int WriteCritical(const CriticalSizes& sizes, const std::string& curvesPath, RowOutput& output, SnapshotFile& curves)
{
    int status = 0;
    const CriticalAnalysis analysis = AnalyseCriticalPoint(CriticalInputOf(sizes));
    if (!analysis.failure.empty())
        status = Fail(FailureExitStatus, "cannot find the critical point: " + analysis.failure);
    else if (const int tableStatus = WriteTableWhole(CriticalTableText(analysis), output))
        status = tableStatus;
    if (curvesPath.empty())
        return status;
    const std::string text = FormatCriticalCurves(sizes);
    std::string error;
    if (!curves.Commit(std::vector<unsigned char>(text.begin(), text.end()), error)) {
        if (EndingSignal() != 0)   // the file size limit
            EndBySignalWithMessage(EndingSignal(), WhatIsLeft(true, TableOut));
        return status != 0 ? status : Fail(FailureExitStatus, error);
    }
    return status;
}

// How a run ends: by an ending signal (this process's or one the pool alone
// caught), by failed output, by a failure of a piece (a frame that could not
// be written, a worker's result that could not be used), or by the pool's
// own failure; 0 when all went well, or the exit status after the message.
int EndOfRun(const RunResult& ran, RowOutput& output, bool summary)
{
    if (EndingSignal() != 0)
        EndBySignalWithMessage(EndingSignal(), summary);
    if (ran.pool.outcome == ParallelOutcome::Interrupted)   // caught by the pool alone
        EndBySignalWithMessage(ran.pool.signal, summary);
    if (output.Failed())
        return OutputFailed(output);
    if (!ran.error.empty())
        return Fail(FailureExitStatus, ran.error);
    if (ran.workerOutOfMemory) {
        std::fputs(OutOfMemoryMessage, stderr);
        return FailureExitStatus;
    }
    if (ran.pool.outcome != ParallelOutcome::Completed)
        return Fail(FailureExitStatus, ran.pool.error);
    return 0;
}

// Runs the plan's pieces, in this process or in workers; 0 when all went
// well, or the exit status after the message. When analysed, chains gets
// each point's analyses. Ends the program for an ending signal.
int RunPlanned(const RunPlan& plan, RowOutput& output, std::vector<std::vector<ChainResult>>& chains)
{
    if (EndingSignal() != 0)   // the header met the file size limit
        EndBySignalWithMessage(EndingSignal(), plan.options.summary);
    if (output.Failed())
        return OutputFailed(output);
    RunResult ran = RunPieces(plan, JobsFor(plan), output, isatty(STDERR_FILENO) != 0);
    chains = std::move(ran.chains);
    return EndOfRun(ran, output, plan.options.summary);
}

// The first Start the plan made at each point (1 where it made none).
std::vector<long> FirstStartsMade(const RunPlan& plan)
{
    std::vector<long> first(plan.points.size(), 0);
    for (long unit = plan.FirstUnit(); unit <= plan.LastUnit(); ++unit) {
        const Piece piece = plan.PieceAt(unit);
        for (const size_t point : piece.points)
            if (first[point] == 0)
                first[point] = piece.start;
    }
    for (long& start : first)
        start = std::max(start, 1L);
    return first;
}

// The chains file's text of the Starts just made: of one point, or of
// every point of a scan.
std::string ChainsText(const RunPlan& plan, const std::vector<std::vector<ChainResult>>& chains)
{
    const BatchOptions& options = plan.options;
    const std::vector<long> first = FirstStartsMade(plan);
    if (!plan.IsScan()) {
        ChainsPiece piece;
        piece.settings = {options.temperature, options.seed,    options.start,       options.sweeps,
                          options.discard,     options.discardAuto, options.size, options.field,
                          options.update};
        piece.firstStart = first[0];
        // A share's file names the whole run's Starts, so that a merge
        // without the last share's sees the gap.
        piece.total = plan.IsShare() ? options.LastStart() : 0;
        piece.chains = chains[0];
        return ChainsFileText(piece);
    }
    ScanChainsPiece piece;
    piece.update = options.update;
    piece.seed = options.seed;
    piece.sweeps = options.sweeps;
    piece.discard = options.discard;
    piece.discardAuto = options.discardAuto;
    piece.total = options.LastStart();
    for (size_t p = 0; p < plan.points.size(); ++p) {
        const BatchOptions& point = plan.points[p];
        piece.points.push_back({point.size, point.temperature, point.field, point.start, first[p], chains[p]});
    }
    return ScanChainsFileText(piece);
}

// What a share (--piece) made, on stderr: its Starts among the run's, and
// for a scan's share where its table comes from.
void SayShare(const RunPlan& plan)
{
    const BatchOptions& o = plan.options;
    const std::string share = "piece " + std::to_string(o.piece) + "/" + std::to_string(o.pieces);
    if (!plan.IsScan()) {
        Say(share + ": starts " + std::to_string(plan.FirstUnit()) + " ... " + std::to_string(plan.LastUnit()) +
            " of the run's " + std::to_string(plan.AllPieces()));
        return;
    }
    Say(share + ": " + std::to_string(plan.PieceCount()) + " of the scan's " + std::to_string(plan.AllPieces()) +
        " Starts, " + plan.NameOf(plan.FirstUnit()) + " to " + plan.NameOf(plan.LastUnit()) +
        ", in its chains file; no table: --merge every piece's chains file for the scan's");
}

// The chains file of the Starts just made, whole or not at all; 0 when it
// is written, or the exit status after the message. Like the snapshot, it
// is not stopped by a signal but by a failed write, the file size limit's
// too.
int WriteChainsFile(const RunPlan& plan, const std::vector<std::vector<ChainResult>>& chains, SnapshotFile& file)
{
    const BatchOptions& options = plan.options;
    const std::string text = ChainsText(plan, chains);
    std::string error;
    if (!file.Commit(std::vector<unsigned char>(text.begin(), text.end()), error)) {
        if (EndingSignal() != 0)   // the file size limit
            EndBySignalWithMessage(EndingSignal(), WhatIsLeft(options.summary, TableOut));
        return Fail(FailureExitStatus, error);
    }
    return 0;
}

// The scan of a merge as a run's plan would have it, for its table: the
// points that have Starts, each point's options those the table needs.
RunPlan PlanOfMerge(const MergedScan& merged, std::vector<std::vector<ChainResult>>& chains)
{
    RunPlan plan;
    plan.sizeScan = merged.sizeScan;
    plan.fieldScan = merged.fieldScan;
    plan.options.discardAuto = merged.points.front().discardAuto;
    for (size_t p = 0; p < merged.points.size(); ++p) {
        if (merged.chains[p].empty())   // a partial merge's point without Starts
            continue;
        const EnsembleSettings& s = merged.points[p];
        BatchOptions point;
        point.size = s.side;
        point.temperature = s.temperature;
        point.field = s.field;
        point.update = s.update;
        point.start = s.start;
        plan.points.push_back(point);
        chains.push_back(merged.chains[p]);
    }
    return plan;
}

// --merge of a scan's pieces: its table, as one run of the scan writes it.
int MergeScanFiles(const std::vector<NamedScanPiece>& pieces, bool partial, RowOutput& output)
{
    MergedScan merged;
    std::string error;
    if (!MergeScanPieces(pieces, merged, error, partial))
        return Fail(UsageExitStatus, "cannot merge: " + error);
    if (!merged.missing.empty())
        Say(merged.missing);
    std::vector<std::vector<ChainResult>> chains;
    const RunPlan plan = PlanOfMerge(merged, chains);
    if (plan.points.empty())
        return Fail(UsageExitStatus, "cannot merge: the chains files hold no Start");
    return WriteScanSummary(plan, chains, output);
}

// --merge --critical: the table of one --critical run of the Starts in its
// chains files (a scan's, of sizes at one temperature, every Start with its
// grid), and the curves if wanted; as WriteCritical.
int MergeCriticalChainsFiles(const BatchOptions& options, RowOutput& output)
{
    std::string error;
    if (!CheckMergeOutput(options.mergePaths, STDOUT_FILENO, error))
        return Fail(UsageExitStatus, error);
    std::vector<NamedScanPiece> pieces;
    for (const std::string& path : options.mergePaths) {
        std::string text;
        if (!ReadChainsFileBytes(path, text, error))
            return Fail(UsageExitStatus, error);
        NamedScanPiece named{path, {}};
        if (!IsScanChainsText(text))
            return Fail(UsageExitStatus, "cannot use chains file " + Shown(path) +
                                             " with --critical: it holds one point, not the sizes of a --critical run");
        if (!ReadScanChainsFileText(text, named.piece, error))
            return Fail(UsageExitStatus, "cannot use chains file " + Shown(path) + ": " + error);
        pieces.push_back(std::move(named));
    }
    // The curves must not take the place of one of the files they come from.
    if (!options.curvesPath.empty())
        for (const std::string& path : options.mergePaths)
            if (SameFile(options.curvesPath, path))
                return Fail(UsageExitStatus, "curves file " + Shown(options.curvesPath) + " is the chains file " +
                                                 Shown(path) + " it would be made from");
    SnapshotFile curves{"curves file"};
    if (!options.curvesPath.empty() && !curves.Prepare(options.curvesPath, STDOUT_FILENO, error))
        return Fail(UsageExitStatus, error);
    MergedScan merged;
    if (!MergeScanPieces(pieces, merged, error, options.partial))
        return Fail(UsageExitStatus, "cannot merge: " + error);
    // The sizes that have Starts, ascending, all at one temperature.
    std::vector<size_t> order;
    for (size_t p = 0; p < merged.points.size(); ++p)
        if (!merged.chains[p].empty())
            order.push_back(p);
    std::stable_sort(order.begin(), order.end(),
                     [&merged](size_t a, size_t b) { return merged.points[a].side < merged.points[b].side; });
    if (merged.fieldScan || !merged.sizeScan || order.size() < FewestCriticalSizes)
        return Fail(UsageExitStatus, "cannot merge with --critical: the chains files are no --critical run's (at "
                                     "least " + std::to_string(FewestCriticalSizes) + " sizes at one temperature)");
    CriticalSizes sizes;
    std::vector<ChainResult> all;
    for (const size_t p : order) {
        if (merged.points[p].temperature != merged.points[order.front()].temperature)
            return Fail(UsageExitStatus, "cannot merge with --critical: the chains files' sizes are at several "
                                         "temperatures, not a --critical run's one");
        if (static_cast<long>(merged.chains[p].size()) < FewestCriticalStarts)
            return Fail(UsageExitStatus, "cannot merge with --critical: size " + std::to_string(merged.points[p].side) +
                                             " has " + std::to_string(merged.chains[p].size()) +
                                             " Starts, and the analysis needs at least " +
                                             std::to_string(FewestCriticalStarts));
        sizes.sides.push_back(merged.points[p].side);
        sizes.chains.push_back(merged.chains[p]);
        all.insert(all.end(), merged.chains[p].begin(), merged.chains[p].end());
    }
    if (!SameGrid(all))
        return Fail(UsageExitStatus, "cannot merge with --critical: the Starts were not all reweighted to one grid "
                                     "of temperatures (--critical --chains writes them so)");
    for (const ReweightedPoint& point : all.front().reweighted)
        sizes.grid.push_back(point.temperature);
    if (!merged.missing.empty())
        Say(merged.missing);
    return WriteCritical(sizes, options.curvesPath, output, curves);
}

// --merge: the summary of the Starts in the chains files, as --summary
// writes it (a scan's table for a scan's files); 0 when it is out, or the
// exit status after the message.
int MergeChainsFiles(const std::vector<std::string>& paths, bool partial, RowOutput& output)
{
    std::vector<NamedPiece> pieces;
    std::vector<NamedScanPiece> scanPieces;
    std::string error;
    // The table must not go into one of the files it is made from.
    if (!CheckMergeOutput(paths, STDOUT_FILENO, error))
        return Fail(UsageExitStatus, error);
    for (const std::string& path : paths) {
        std::string text;
        if (!ReadChainsFileBytes(path, text, error))
            return Fail(UsageExitStatus, error);
        const bool scan = IsScanChainsText(text);
        if (scan) {
            NamedScanPiece named{path, {}};
            if (!ReadScanChainsFileText(text, named.piece, error))
                return Fail(UsageExitStatus, "cannot use chains file " + Shown(path) + ": " + error);
            scanPieces.push_back(std::move(named));
        } else {
            NamedPiece named{path, {}};
            if (!ReadChainsFileText(text, named.piece, error))
                return Fail(UsageExitStatus, "cannot use chains file " + Shown(path) + ": " + error);
            pieces.push_back(std::move(named));
        }
        if (!pieces.empty() && !scanPieces.empty())
            return Fail(UsageExitStatus, "cannot merge: chains files " +
                                             Shown(scan ? pieces.front().name : scanPieces.front().name) + " and " +
                                             Shown(path) + " are pieces of different runs: one point and a scan");
    }
    if (!scanPieces.empty())
        return MergeScanFiles(scanPieces, partial, output);
    MergedEnsemble merged;
    if (!MergeChainsPieces(std::move(pieces), merged, error, partial))
        return Fail(UsageExitStatus, "cannot merge: " + error);
    // The reweighted table is the pieces' only if they share one grid.
    const bool anyGrid = std::any_of(merged.chains.begin(), merged.chains.end(),
                                     [](const ChainResult& chain) { return !chain.reweighted.empty(); });
    if (anyGrid && !SameGrid(merged.chains))
        return Fail(UsageExitStatus, "cannot merge: the pieces' Starts were not all reweighted to the same "
                                     "temperatures (--reweight)");
    if (!merged.missing.empty())
        Say(merged.missing);
    return WriteSummary(merged.chains, merged.settings.Model(), output, merged.settings.discardAuto);
}

// The files a run writes besides its rows and frames, each checked before
// any work.
struct RunFiles {
    SnapshotFile snapshot;
    SnapshotFile chains{"chains file"};
    SnapshotFile curves{"curves file"};
};

// The frame folder, snapshot and chains file that options name, made ready
// (or found unusable) before any work; no earlier frame is removed here
// (FrameWriter.h). 0, or the exit status after the message.
int PrepareRunFiles(const BatchOptions& options, RunFiles& files)
{
    std::string error;
    // The frame folder first, made if missing, so that a snapshot may go
    // into it; whether it takes files, and what in it is in the way.
    if (!options.framesPath.empty()) {
        if (!Frames.Prepare(options, STDOUT_FILENO, error))
            return Fail(UsageExitStatus, error);
        WriteFramesThrough(&Frames);
    }
    if (!options.snapshotPath.empty() && !files.snapshot.Prepare(options.snapshotPath, STDOUT_FILENO, error))
        return Fail(UsageExitStatus, error);
    if (!options.snapshotPath.empty() && !options.framesPath.empty() && IsOneOfTheRunsFrames(options, options.snapshotPath))
        return Fail(UsageExitStatus, "snapshot path " + Shown(options.snapshotPath) + " is one of the run's frames");
    if (!options.chainsPath.empty() && !files.chains.Prepare(options.chainsPath, STDOUT_FILENO, error))
        return Fail(UsageExitStatus, error);
    // Written one after the other, the second would replace the first.
    if (!options.chainsPath.empty() && !options.snapshotPath.empty() && files.chains.SameTargetAs(files.snapshot))
        return Fail(UsageExitStatus, "chains file " + Shown(options.chainsPath) + " is the snapshot " +
                                         Shown(options.snapshotPath));
    if (!options.chainsPath.empty() && !options.framesPath.empty() && IsOneOfTheRunsFrames(options, options.chainsPath))
        return Fail(UsageExitStatus, "chains file " + Shown(options.chainsPath) + " is one of the run's frames");
    if (!options.curvesPath.empty() && !files.curves.Prepare(options.curvesPath, STDOUT_FILENO, error))
        return Fail(UsageExitStatus, error);
    if (!options.curvesPath.empty() && !options.chainsPath.empty() && files.curves.SameTargetAs(files.chains))
        return Fail(UsageExitStatus, "curves file " + Shown(options.curvesPath) + " is the chains file " +
                                         Shown(options.chainsPath));
    return 0;
}

// The header at once: an output that takes nothing fails before any work.
// The summary is written whole at the end, or not at all, so its output is
// only probed. 0, or the exit status after the message.
int BeginOutput(const BatchOptions& options, RowOutput& output)
{
    if (options.summary) {
        if (const int probeError = EmptyWriteError(STDOUT_FILENO))
            return Fail(FailureExitStatus, std::string("cannot write to standard output: ") + std::strerror(probeError));
    } else {
        const std::string header = std::string(BatchHeader) + "\n";
        output.Write(header.data(), header.size());
        output.Flush();
    }
    return 0;
}

// The final lattice (Lattice, the last Start's) into the snapshot prepared
// before the run, if one is wanted: 0, or the exit status after the message.
// A signal from here on does not stop it, which takes moments; only the file
// size limit can, by failing its write, and ends the program by it.
int WriteSnapshot(const BatchOptions& options, SnapshotFile& snapshot)
{
    if (options.snapshotPath.empty())
        return 0;
    std::string error;
    std::vector<unsigned char> picture;
    if (!EncodeLatticePicture(PictureFormatForPath(options.snapshotPath), options.cell, picture, error))
        return Fail(FailureExitStatus, "cannot write snapshot " + Shown(options.snapshotPath) + ": " + error);
    if (!snapshot.Commit(picture, error)) {
        if (EndingSignal() != 0)   // the snapshot's own write met the file size limit
            EndBySignalWithMessage(EndingSignal(), WhatIsLeft(options.summary, TableOut));
        return Fail(FailureExitStatus, error);
    }
    return 0;
}


// The program, but for running out of memory (main).
int Main(int argc, char** argv, OutputState outputState, RowOutput& output)
{
    const BatchParseResult parsed = ParseBatchArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return Fail(UsageExitStatus, parsed.error + " (see --help)");
    std::string kernelError;
    if (!ApplySweepKernelChoice(kernelError))
        return Fail(UsageExitStatus, kernelError);
    if (outputState == OutputState::WasClosed)
        return Fail(FailureExitStatus, "standard output is closed");
    if (outputState == OutputState::NotWritable)
        return Fail(FailureExitStatus, "standard output is not open for writing");

    if (parsed.options.help)
        return WriteText(output, BatchHelpText());
    if (parsed.options.version)
        return WriteText(output, std::string("ising-batch ") + IsingVersion + "\n");
    const BatchOptions& options = parsed.options;

    CatchEndingSignals();
    if (!options.mergePaths.empty() && options.critical)
        return MergeCriticalChainsFiles(options, output);
    if (!options.mergePaths.empty())
        return MergeChainsFiles(options.mergePaths, options.partial, output);
    RunFiles files;
    if (const int status = PrepareRunFiles(options, files))
        return status;
    if (const int status = BeginOutput(options, output))
        return status;

    // Near Tc the heat-bath's slow mode grows as about L^2.2: the run is
    // made, as asked, but its largest sizes say little.
    if (options.critical && !IsClusterRule(options.update))
        Say(std::string("warning: --critical with --update ") + UpdateRuleName(options.update) +
            ": near Tc its autocorrelation time grows as about L^2.2, so the errors at the larger sizes will be "
            "large; --update wolff is made for this");
    const RunPlan plan = PlanRun(options);
    std::vector<std::vector<ChainResult>> chains;
    if (const int status = RunPlanned(plan, output, chains))
        return status;
    // --critical: its table, or for a share (--piece) none, and the scan's
    // chains file, which carries every Start's grid.
    if (options.critical) {
        int status = 0;
        if (plan.IsShare())
            Say("piece " + std::to_string(options.piece) + "/" + std::to_string(options.pieces) + ": " +
                std::to_string(plan.PieceCount()) + " of the run's " + std::to_string(plan.AllPieces()) +
                " Starts, in its chains file; no table: --merge --critical every piece's chains file for it");
        else
            status = WriteCritical(CriticalSizesOf(plan, chains), options.curvesPath, output, files.curves);
        if (!options.chainsPath.empty())
            if (const int chainsStatus = WriteChainsFile(plan, chains, files.chains); status == 0)
                status = chainsStatus;
        return status;
    }
    std::string framesError;   // the series is complete: it takes the earlier one's place
    if (!Frames.Finish(framesError))
        return Fail(FailureExitStatus, framesError);
    if (plan.IsShare())
        SayShare(plan);
    // Each of what the run made goes out even where another could not: a
    // chains file that cannot be written takes neither the table nor the
    // snapshot with it. The status is the first failure's.
    int status = 0;
    if (plan.IsScan()) {   // the table (a share's: none) and chains file alone, no rows, frames or snapshot
        if (!plan.IsShare())
            status = WriteScanSummary(plan, chains, output);
        if (!options.chainsPath.empty())
            if (const int chainsStatus = WriteChainsFile(plan, chains, files.chains); status == 0)
                status = chainsStatus;
        return status;
    }
    if (options.summary)
        status = WriteSummary(chains[0], ModelOf(options), output, options.discardAuto);
    if (!options.chainsPath.empty())
        if (const int chainsStatus = WriteChainsFile(plan, chains, files.chains); status == 0)
            status = chainsStatus;
    if (const int snapshotStatus = WriteSnapshot(options, files.snapshot); status == 0)
        status = snapshotStatus;
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HeapHasRoom()) {
        std::fputs(OutOfMemoryMessage, stderr);
        return FailureExitStatus;
    }
    const OutputState outputState = OpenStandardStreams();
    RowOutput output(STDOUT_FILENO);   // looks at standard output, writes nothing yet
    int status = FailureExitStatus;
    try {
        status = Main(argc, argv, outputState, output);
    } catch (const std::bad_alloc&) {
        // What is buffered is whole rows; no snapshot or frame was begun (a
        // picture is made in memory before its file), and with the summary
        // no table. The message is built without memory.
        output.Flush();
        std::fputs(OutOfMemoryMessage, stderr);
    }
    Frames.Abandon();   // a finished series stays
    // A message or notice that could not be written is a failure too, as a
    // row would be; everything else is out by now, and nothing can be said.
    if (std::ferror(stderr) != 0 && status == 0)
        status = FailureExitStatus;
    return status;
}
