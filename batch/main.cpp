// ising-batch: the simulation without a window, for the numbers rather than
// the picture. Each Start is driven through run control exactly as a press of
// the Start button would be, with a pump that records a row between passes.
//
// With --summary, standard output holds instead the table of the run's
// statistics, written once the last Start is done: the whole table or none.
//
// With more than one Start and --jobs other than 1, the Starts run in worker
// processes (BatchWorkers.h) with the same rows or summary, frames and
// snapshot.
//
// Every way it ends leaves whole rows on standard output, either the
// complete snapshot or none, the frame folder's earlier frames as they were
// unless a complete new series took their place (FrameWriter.h), and no
// temporary file: a bad argument or an unusable output, snapshot path or
// frame folder before any work (status 2, or 1 for standard output), a
// failed write or a failed worker at once (status 1), an ending signal at
// the next pass (by that signal, status 128 + its number).

#include "BatchOptions.h"
#include "BatchRun.h"
#include "BatchWorkers.h"
#include "ChainsFile.h"
#include "DescriptorWrites.h"
#include "EndingSignals.h"
#include "EnsembleMerge.h"
#include "FrameFolder.h"
#include "FrameSeries.h"
#include "FrameWriter.h"
#include "IsingVersion.h"
#include "LatticePicture.h"
#include "ParallelStarts.h"
#include "RowOutput.h"
#include "ShownText.h"
#include "SnapshotFile.h"
#include "StartDraws.h"
#include "StandardStreams.h"
#include "SweepKernelChoice.h"

#include "RunSettings.h"
#include "ScanTable.h"
#include "SummaryTable.h"
#include "TemperatureScan.h"

#include "WindowOperations.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
constexpr int UsageExitStatus = 2;
constexpr int FailureExitStatus = 1;
const char* const OutOfMemoryMessage =
    "ising-batch: out of memory; the output so far is complete, no snapshot written\n";

// The command line checks the ranges that the pictures and the pool take.
static_assert(MinBatchCell == MinCellPixels && MaxBatchCell == MaxCellPixels);
static_assert(MaxBatchFramesPerDecade == MaxFramesPerDecade);
static_assert(MinBatchJobs == MinParallelJobs && MaxBatchJobs == MaxParallelJobs);
static_assert(MaxBatchStarts <= MaxFrameStart && MaxBatchSweeps <= MaxFramePass);
// No Start beyond the last different one is ever run (DistinctStarts).
static_assert(MaxBatchFirstStart == MostDistinctStarts && MostDistinctStarts <= MaxFrameStart);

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
    return Fail(FailureExitStatus, std::string("cannot write to standard output: ") + std::strerror(output.Error()));
}

// Ends the program by the signal that arrived, after saying what is left.
[[noreturn]] void EndBySignalWithMessage(int signal, bool summary)
{
    // A reader that went away wants no more output; nor does a terminal
    // that hung up, but it does no harm.
    const char* const left = summary ? "no summary written, no snapshot written"
                                     : "rows so far are complete, no snapshot written";
    if (signal == SIGXFSZ)
        Say(std::string("file size limit reached; ") + left);
    else if (signal != SIGPIPE)
        Say(std::string("interrupted; ") + left);
    Frames.Abandon();
    EndBySignal(signal);
}

// Text for --help or --version; 0 or 1 by whether it could be written.
int WriteText(RowOutput& output, const std::string& text)
{
    if (!output.Write(text.data(), text.size()) || !output.Flush())
        return OutputFailed(output);
    return 0;
}

// Workers that are not needed make no difference but cost a process each.
int JobsFor(const BatchOptions& options)
{
    const int jobs = options.jobs != 0 ? options.jobs : AvailableProcessors();
    return static_cast<int>(std::min<long>(jobs, options.starts * static_cast<long>(options.temperatures.size())));
}

// A table whole or not at all; 0 when it is out, or the exit status after
// the message. Ends the program for an ending signal.
int WriteTableWhole(const std::string& table, RowOutput& output)
{
    const off_t tableStart = NextWriteOffset(STDOUT_FILENO);   // -1 for a pipe or terminal
    if (!output.Write(table.data(), table.size()) || !output.Flush()) {
        // A regular file keeps none of a table cut short (a full disk, a
        // file size limit); if it cannot be cut, the write's own error is
        // the one to report.
        CutRegularFileBack(STDOUT_FILENO, tableStart);
        if (EndingSignal() != 0)   // the table's write met the file size limit or a closed pipe
            EndBySignalWithMessage(EndingSignal(), true);
        return OutputFailed(output);
    }
    return 0;
}

// The table of the run's statistics, whole or not at all; 0 when it is out,
// or the exit status after the message. Ends the program for an ending
// signal. With sayDiscard, stderr first says how many sweeps each Start
// left out (--discard auto).
int WriteSummary(const std::vector<ChainResult>& chains, double temperature, RowOutput& output, bool sayDiscard)
{
    const std::vector<SummaryRow> rows = CombineChains(chains, temperature);
    if (const int status = WriteTableWhole(FormatSummaryCsv(rows), output))
        return status;
    if (sayDiscard)
        Say(DiscardNotice(chains));
    for (const std::string& notice : SummaryNotices(rows))
        Say(notice);
    return 0;
}

// The scan's table, a row per temperature from the same rows as each
// temperature's own summary; as WriteSummary.
int WriteScanSummary(const BatchOptions& options, const std::vector<std::vector<ChainResult>>& chains,
                     RowOutput& output)
{
    std::vector<ScanPoint> points;
    for (size_t t = 0; t < options.temperatures.size(); ++t)
        points.push_back({ShortestDecimal(options.temperatures[t]), CombineChains(chains[t], options.temperatures[t])});
    if (const int status = WriteTableWhole(FormatScanCsv(points), output))
        return status;
    for (size_t t = 0; t < points.size(); ++t) {
        if (options.discardAuto)
            Say("at temperature " + points[t].temperature + ": " + DiscardNotice(chains[t]));
        for (const std::string& notice : SummaryNotices(points[t].rows))
            Say("at temperature " + points[t].temperature + ": " + notice);
    }
    return 0;
}

// How a run in workers ends: by an ending signal (this process's or one the
// pool alone caught), by failed output, by a worker's result that could not
// be used, or by the pool's own failure; 0 when all went well, or the exit
// status after the message. summary: whether the run ends with a summary,
// for the interruption's message.
int EndOfWorkers(const ParallelResult& pool, const std::string& error, RowOutput& output, bool summary)
{
    if (EndingSignal() != 0)
        EndBySignalWithMessage(EndingSignal(), summary);
    if (pool.outcome == ParallelOutcome::Interrupted)   // caught by the pool alone
        EndBySignalWithMessage(pool.signal, summary);
    if (output.Failed())
        return OutputFailed(output);
    if (!error.empty())
        return Fail(FailureExitStatus, error);
    if (pool.outcome != ParallelOutcome::Completed)
        return Fail(FailureExitStatus, pool.error);
    return 0;
}

// Runs a scan's Starts, in this process or in workers; 0 when all went well,
// or the exit status after the message. chains gets each temperature's
// analyses. Ends the program for an ending signal.
int RunScan(const BatchOptions& options, RowOutput& output, std::vector<std::vector<ChainResult>>& chains)
{
    ScanResult ran = RunTemperatureScan(options, JobsFor(options), output, isatty(STDERR_FILENO) != 0);
    chains = std::move(ran.chains);
    return EndOfWorkers(ran.pool, ran.error, output, true);
}

// Runs the Starts, in this process or in workers; 0 when all went well, or
// the exit status after the message. With the summary, chains gets each
// Start's analysis. Ends the program for an ending signal.
int RunStarts(const BatchOptions& options, RowOutput& output, std::vector<ChainResult>& chains)
{
    const int jobs = JobsFor(options);
    BeginBatch(options, output, isatty(STDERR_FILENO) != 0);
    if (jobs == 1) {
        SetWindowOperations(BatchOperations());
        chains = RunBatchStarts();
        output.Flush();
        ShowBatchSpeed();
        if (EndingSignal() != 0)
            EndBySignalWithMessage(EndingSignal(), options.summary);
        if (output.Failed())
            return OutputFailed(output);
        if (!BatchFailure().empty())
            return Fail(FailureExitStatus, BatchFailure());
        return 0;
    }
    if (EndingSignal() != 0)   // the header met the file size limit
        EndBySignalWithMessage(EndingSignal(), options.summary);
    if (output.Failed())
        return OutputFailed(output);
    BatchWorkersResult ran = RunBatchStartsInWorkers(options, jobs, output);
    chains = std::move(ran.chains);
    output.Flush();
    ShowBatchSpeed();
    return EndOfWorkers(ran.pool, ran.error, output, options.summary);
}
}  // namespace

// The program, but for running out of memory (main).
// The chains file of the Starts just made, whole or not at all; 0 when it
// is written, or the exit status after the message. Like the snapshot, it
// is not stopped by a signal but by a failed write, the file size limit's
// too.
int WriteChainsFile(const BatchOptions& options, const std::vector<ChainResult>& chains, SnapshotFile& file)
{
    ChainsPiece piece;
    piece.settings = {options.temperature, options.seed,    options.start,
                      options.sweeps,      options.discard, options.discardAuto};
    piece.firstStart = options.firstStart;
    piece.chains = chains;
    const std::string text = ChainsFileText(piece);
    std::string error;
    if (!file.Commit(std::vector<unsigned char>(text.begin(), text.end()), error)) {
        if (EndingSignal() != 0)   // the file size limit
            EndBySignalWithMessage(EndingSignal(), options.summary);
        return Fail(FailureExitStatus, error);
    }
    return 0;
}

// --merge: the summary of the Starts in the chains files, as --summary
// writes it; 0 when it is out, or the exit status after the message.
int MergeChainsFiles(const std::vector<std::string>& paths, RowOutput& output)
{
    std::vector<NamedPiece> pieces;
    std::string error;
    for (const std::string& path : paths) {
        NamedPiece named{path, {}};
        if (!LoadChainsFile(path, named.piece, error))
            return Fail(UsageExitStatus, error);
        pieces.push_back(std::move(named));
    }
    MergedEnsemble merged;
    if (!MergeChainsPieces(std::move(pieces), merged, error))
        return Fail(UsageExitStatus, "cannot merge: " + error);
    return WriteSummary(merged.chains, merged.settings.temperature, output, merged.settings.discardAuto);
}

// The files a run writes besides its rows and frames, each checked before
// any work.
struct RunFiles {
    SnapshotFile snapshot;
    SnapshotFile chains{"chains file"};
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
            EndBySignalWithMessage(EndingSignal(), options.summary);
        return Fail(FailureExitStatus, error);
    }
    return 0;
}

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
    if (!options.mergePaths.empty())
        return MergeChainsFiles(options.mergePaths, output);
    RunFiles files;
    if (const int status = PrepareRunFiles(options, files))
        return status;
    if (const int status = BeginOutput(options, output))
        return status;

    if (options.temperatures.size() > 1) {   // a scan: the table alone (no rows, frames or snapshot)
        std::vector<std::vector<ChainResult>> chains;
        if (const int status = RunScan(options, output, chains))
            return status;
        return WriteScanSummary(options, chains, output);
    }
    std::vector<ChainResult> chains;
    if (const int status = RunStarts(options, output, chains))
        return status;
    std::string framesError;   // the series is complete: it takes the earlier one's place
    if (!Frames.Finish(framesError))
        return Fail(FailureExitStatus, framesError);
    if (!options.chainsPath.empty())
        if (const int status = WriteChainsFile(options, chains, files.chains))
            return status;
    if (options.summary)
        if (const int status = WriteSummary(chains, options.temperature, output, options.discardAuto))
            return status;
    return WriteSnapshot(options, files.snapshot);
}

int main(int argc, char** argv)
{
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
    return status;
}
