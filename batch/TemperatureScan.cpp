#include "TemperatureScan.h"

#include "BatchRun.h"
#include "BatchWorkers.h"
#include "EndingSignals.h"
#include "StartDraws.h"
#include "StartTrailer.h"

#include "ChainResultText.h"

#include "RandomStream.h"
#include "WindowOperations.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {
constexpr int WorkerFailureStatus = 1;
constexpr const char* ChainTag = "chain";   // payload: the Start's ChainResultText

// Piece unit (from 1) of the scan: its temperature's index and its Start.
struct Piece {
    size_t temperature;
    long start;
};

Piece PieceOf(const BatchOptions& scan, long unit)
{
    return {static_cast<size_t>((unit - 1) / scan.starts), scan.firstStart + (unit - 1) % scan.starts};
}

// "start 3 at temperature 2.4": the piece as a user reads it.
std::string NameOf(const BatchOptions& scan, long unit)
{
    const Piece piece = PieceOf(scan, unit);
    return "start " + std::to_string(piece.start) + " at temperature " +
           ShortestDecimal(scan.temperatures[piece.temperature]);
}

int RunPieceInWorker(const BatchOptions& scan, long unit, int outputFd, bool reportPasses)
{
    const Piece piece = PieceOf(scan, unit);
    const BatchOptions options = OptionsAtTemperature(scan, piece.temperature);
    RowOutput output(outputFd);
    BeginBatch(options, output, false);
    if (reportPasses)
        ReportPassesAsTrailers(output, unit);
    SetWindowOperations(BatchOperations());
    RandomCounter = DrawCounterAtStart(piece.start, options.sweeps);
    const std::optional<ChainResult> chain = RunBatchStart(piece.start);
    if (EndingSignal() != 0)
        EndBySignal(EndingSignal());   // the parent tells the user
    const std::string line = chain ? StartTrailerLine(unit, ChainTag, ChainResultText(*chain)) : std::string();
    if (!chain || !output.Write(line.data(), line.size()) || !output.Flush()) {
        std::fprintf(stderr, "ising-batch: %s cannot hand its analysis on: %s\n", NameOf(scan, unit).c_str(),
                     std::strerror(output.Error()));
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
    return 0;
}

// In the parent: the workers' lines, in piece order, each a trailer: a
// piece's analysis, after reports of its passes where progress is shown.
bool TakeLines(const BatchOptions& scan, const char* data, size_t size, long& nextUnit, ScanResult& result)
{
    for (size_t lineBegin = 0; lineBegin < size;) {
        const char* const lineEnd = static_cast<const char*>(std::memchr(data + lineBegin, '\n', size - lineBegin));
        const size_t next = static_cast<size_t>(lineEnd - data) + 1;
        StartTrailer trailer;
        ChainResult chain;
        long sweepsDone = 0;
        const bool read = ReadStartTrailer(data + lineBegin, next - lineBegin, trailer) && trailer.start == nextUnit;
        lineBegin = next;
        const long start = PieceOf(scan, nextUnit).start;
        if (read && ReadPassTrailer(trailer, scan.sweeps, sweepsDone)) {
            CountPassedOnPiece(nextUnit, start, sweepsDone);
            continue;
        }
        if (!read || trailer.tag != ChainTag || !ReadChainResultText(trailer.payload, chain)) {
            result.error = "a worker of the scan handed back a line that is not its analysis";
            return false;
        }
        result.chains[PieceOf(scan, nextUnit).temperature].push_back(chain);
        CountPassedOnPiece(nextUnit, start, scan.sweeps);   // all its sweeps are done now
        ++nextUnit;
    }
    return true;
}

// Progress, if shown, counts the whole scan's sweeps: the pieces of several
// temperatures run at once, so no temperature has a speed of its own.
ScanResult RunInWorkers(const BatchOptions& options, int jobs, RowOutput& output, bool showProgress)
{
    ScanResult result;
    result.chains.resize(options.temperatures.size());
    const long pieces = static_cast<long>(options.temperatures.size()) * options.starts;
    long nextUnit = 1;
    // The Starts and sweeps that progress counts are the same at every temperature.
    BeginBatch(OptionsAtTemperature(options, 0), output, showProgress);
    const StartRunner runPiece = [&options, showProgress](long unit, int outputFd) {
        return RunPieceInWorker(options, unit, outputFd, showProgress);
    };
    const OutputSink take = [&](const char* data, size_t size) {
        return TakeLines(options, data, size, nextUnit, result);
    };
    const StartNamer name = [&options](long unit) { return NameOf(options, unit); };
    result.pool = RunStartsInParallel(jobs, 1, pieces, runPiece, take, -1, name);
    ShowBatchSpeed();
    if (result.pool.outcome == ParallelOutcome::Completed && nextUnit != pieces + 1) {
        result.pool.outcome = ParallelOutcome::Failed;
        result.pool.error = "the scan's workers handed back " + std::to_string(nextUnit - 1) + " of " +
                            std::to_string(pieces) + " analyses";
    }
    return result;
}
}  // namespace

BatchOptions OptionsAtTemperature(const BatchOptions& scan, size_t index)
{
    BatchOptions options = scan;
    options.temperature = scan.temperatures[index];
    options.temperatures = {options.temperature};
    options.start = StartKindAt(scan.startChoice, options.temperature);
    return options;
}

ScanResult RunTemperatureScan(const BatchOptions& options, int jobs, RowOutput& output, bool showProgress)
{
    if (jobs != 1)
        return RunInWorkers(options, jobs, output, showProgress);
    ScanResult result;
    for (size_t t = 0; t < options.temperatures.size(); ++t) {
        BeginBatch(OptionsAtTemperature(options, t), output, showProgress);
        SetWindowOperations(BatchOperations());
        result.chains.push_back(RunBatchStarts());
        ShowBatchSpeed();   // each temperature's own, where progress was shown
        if (EndingSignal() != 0 || output.Failed())
            break;
    }
    return result;
}
