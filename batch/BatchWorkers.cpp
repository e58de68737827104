#include "BatchWorkers.h"

#include "BatchRun.h"
#include "EndingSignals.h"
#include "StartDraws.h"
#include "StartTrailer.h"

#include "ChainResultText.h"

#include "RandomStream.h"
#include "WindowOperations.h"
#include "SpinLattice.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
constexpr int WorkerFailureStatus = 1;
constexpr const char* LatticeTag = "lattice";   // payload: a '0' or '1' per site, i-major
constexpr const char* ChainTag = "chain";       // payload: the Start's ChainResultText
constexpr const char* PassTag = "pass";         // payload: the Start's sweeps done, in decimal

// What the parent gathers from the workers while the pool runs.
struct HandOver {
    const BatchOptions& options;
    RowOutput& output;             // the parent's standard output
    std::string error;             // a trailer that could not be used, or empty
    bool latticeReceived = false;  // the last Start's final lattice came, and is in Lattice
    std::vector<ChainResult> chains;   // when analysed: the Starts' analyses, in Start order
};

std::string LatticeText()
{
    std::string text(static_cast<size_t>(CurrentLatticeSide() * CurrentLatticeSide()), '0');
    for (int i = 0; i < CurrentLatticeSide(); ++i)
        for (int j = 0; j < CurrentLatticeSide(); ++j)
            text[static_cast<size_t>(i * CurrentLatticeSide() + j)] = static_cast<char>('0' + Lattice[i][j]);
    return text;
}

bool ReadLatticeText(const std::string& text)
{
    if (text.size() != static_cast<size_t>(CurrentLatticeSide() * CurrentLatticeSide()) || text.find_first_not_of("01") != std::string::npos)
        return false;
    for (int i = 0; i < CurrentLatticeSide(); ++i)
        for (int j = 0; j < CurrentLatticeSide(); ++j)
            Lattice[i][j] = static_cast<Spin>(text[static_cast<size_t>(i * CurrentLatticeSide() + j)] - '0');
    return true;
}

// In the worker, after the Start's rows: what the parent needs from it.
// A further per-Start result goes here as one more trailer line, and is
// taken in TakeTrailer.
bool WriteTrailers(const BatchOptions& options, long start, const std::optional<ChainResult>& chain,
                   RowOutput& output)
{
    if (options.Analysed()) {
        if (!chain)
            return false;
        const std::string line = StartTrailerLine(start, ChainTag, ChainResultText(*chain));
        if (!output.Write(line.data(), line.size()))
            return false;
    }
    if (!options.snapshotPath.empty() && start == options.LastStart()) {
        const std::string line = StartTrailerLine(start, LatticeTag, LatticeText());
        if (!output.Write(line.data(), line.size()))
            return false;
    }
    return output.Flush();
}

// In the parent, in Start order, after the rows of trailer.start.
bool TakeTrailer(const StartTrailer& trailer, HandOver& handOver)
{
    ChainResult chain;
    // Trailers come in Start order, so the results are added in that order.
    const long expectedChainStart = handOver.options.firstStart + static_cast<long>(handOver.chains.size());
    if (trailer.tag == ChainTag && handOver.options.Analysed() && trailer.start == expectedChainStart &&
        ReadChainResultText(trailer.payload, chain)) {
        handOver.chains.push_back(chain);
        if (handOver.options.summary)   // no rows came: all its sweeps are done now
            CountPassedOnRow(trailer.start, handOver.options.sweeps);
        return true;
    }
    long sweepsDone = 0;
    if (handOver.options.summary && trailer.start == expectedChainStart &&
        ReadPassTrailer(trailer, handOver.options.sweeps, sweepsDone)) {
        CountPassedOnRow(trailer.start, sweepsDone);
        return true;
    }
    if (trailer.tag == LatticeTag && trailer.start == handOver.options.LastStart() && ReadLatticeText(trailer.payload)) {
        handOver.latticeReceived = true;
        return true;
    }
    handOver.error = "start " + std::to_string(trailer.start) + " handed back a result that cannot be used";
    return false;
}

// RunStartInWorker's work, which may run out of memory.
int RunStartInThisWorker(const BatchOptions& options, long start, int outputFd, bool reportPasses)
{
    RowOutput output(outputFd);
    BeginBatch(options, output, false);
    // Without rows, the parent learns of the Start's passes from these.
    if (reportPasses)
        ReportPassesAsTrailers(output, start);
    SetWindowOperations(BatchOperations());
    RandomCounter = DrawCounterAtStart(start, options.sweeps);
    const std::optional<ChainResult> chain = RunBatchStart(start);
    if (EndingSignal() != 0)
        EndBySignal(EndingSignal());   // the parent tells the user
    if (!BatchFailure().empty()) {
        std::fprintf(stderr, "ising-batch: %s\n", BatchFailure().c_str());
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
    if (output.Failed() || !WriteTrailers(options, start, chain, output)) {
        std::fprintf(stderr, "ising-batch: start %ld cannot hand its rows on: %s\n", start,
                     std::strerror(output.Error()));
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
    return 0;
}

int RunStartInWorker(const BatchOptions& options, long start, int outputFd, bool reportPasses)
{
    try {
        return RunStartInThisWorker(options, start, outputFd, reportPasses);
    } catch (const std::bad_alloc&) {
        // The rows handed on so far are whole: the pool takes whole lines only.
        std::fputs("ising-batch: out of memory in a worker\n", stderr);
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
}

// Rows to standard output, with the ending signals open meanwhile: a write
// blocked on a reader that stopped reading gives up when one arrives, as it
// does in a run in this process.
bool WriteRows(RowOutput& output, const char* rows, size_t size)
{
    if (size == 0)
        return true;
    const sigset_t ending = EndingSignalSet();
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &ending, &before);
    const bool written = output.Write(rows, size) && output.Flush();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return written;
}

// The rows of start, pass on the line: its first two fields.
void CountRow(const char* line)
{
    char* end = nullptr;
    const long start = std::strtol(line, &end, 10);
    const long pass = std::strtol(end + 1, nullptr, 10);
    CountPassedOnRow(start, pass);
}

// Takes whole lines from the pool: rows go out, trailers are taken.
bool PassOn(const char* data, size_t size, HandOver& handOver)
{
    size_t rowsBegin = 0;
    for (size_t lineBegin = 0; lineBegin < size;) {
        const char* const lineEnd = static_cast<const char*>(std::memchr(data + lineBegin, '\n', size - lineBegin));
        const size_t next = static_cast<size_t>(lineEnd - data) + 1;
        if (data[lineBegin] == StartTrailerMark) {
            if (!WriteRows(handOver.output, data + rowsBegin, lineBegin - rowsBegin))
                return false;
            StartTrailer trailer;
            if (!ReadStartTrailer(data + lineBegin, next - lineBegin, trailer) || !TakeTrailer(trailer, handOver)) {
                if (handOver.error.empty())
                    handOver.error = "a worker handed back a line that is neither a row nor a result";
                return false;
            }
            rowsBegin = next;
        } else {
            CountRow(data + lineBegin);
        }
        lineBegin = next;
    }
    return WriteRows(handOver.output, data + rowsBegin, size - rowsBegin);
}
}  // namespace

void ReportPassesAsTrailers(RowOutput& output, long piece)
{
    ReportPasses([&output, piece](long, long sweepsDone) {
        const std::string line = StartTrailerLine(piece, PassTag, std::to_string(sweepsDone));
        output.Write(line.data(), line.size());
    });
}

// The payload: 0 ... sweeps in plain decimal digits.
bool ReadPassTrailer(const StartTrailer& trailer, long sweeps, long& sweepsDone)
{
    const std::string& text = trailer.payload;
    if (trailer.tag != PassTag || text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    sweepsDone = std::strtol(text.c_str(), nullptr, 10);
    return sweepsDone <= sweeps;
}

BatchWorkersResult RunBatchStartsInWorkers(const BatchOptions& options, int jobs, RowOutput& output)
{
    HandOver handOver{options, output, {}, false, {}};
    handOver.chains.reserve(static_cast<size_t>(options.Analysed() ? options.starts : 0));
    // With the summary, progress on a terminal comes from the workers' pass
    // reports; rows show it otherwise.
    const bool reportPasses = options.summary && BatchShowsProgress();
    const StartRunner runStart = [&options, reportPasses](long start, int outputFd) {
        return RunStartInWorker(options, start, outputFd, reportPasses);
    };
    const OutputSink passOn = [&handOver](const char* data, size_t size) { return PassOn(data, size, handOver); };
    BatchWorkersResult result;
    // A reader of the rows that goes away is noticed at once, as between the
    // passes of a run in this process, not at the next row.
    struct stat status {};
    const bool hasReader = fstat(STDOUT_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    result.pool = RunStartsInParallel(jobs, options.firstStart, options.starts, runStart, passOn,
                                      hasReader ? STDOUT_FILENO : -1);
    if (result.pool.watchedReaderGone)
        output.Poll();   // fails the output as it would there: SIGPIPE, then EPIPE
    result.error = handOver.error;
    const long chainsReceived = static_cast<long>(handOver.chains.size());
    if (result.pool.outcome == ParallelOutcome::Completed && !options.snapshotPath.empty() && !handOver.latticeReceived) {
        result.pool.outcome = ParallelOutcome::Failed;
        result.pool.error = "start " + std::to_string(options.LastStart()) + " handed back no final lattice";
    }
    if (result.pool.outcome == ParallelOutcome::Completed && options.Analysed() && chainsReceived != options.starts) {
        result.pool.outcome = ParallelOutcome::Failed;
        result.pool.error = "start " + std::to_string(options.firstStart + chainsReceived) + " handed back no analysis";
    }
    result.chains = std::move(handOver.chains);
    return result;
}
