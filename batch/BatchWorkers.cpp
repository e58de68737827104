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
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int WorkerFailureStatus = 1;
constexpr const char* LatticeTag = "lattice";   // payload: a '0' or '1' per site, i-major
constexpr const char* ChainTag = "chain";       // payload: the Start's ChainResultText

BatchOptions Options;
RowOutput* ParentOutput = nullptr;
std::string HandOverError;
bool LatticeReceived = false;
long ExpectedChainStart = 1;    // with the summary: the Start whose result comes next

std::string LatticeText()
{
    std::string text(static_cast<size_t>(SiteCount), '0');
    for (int i = 0; i < LatticeSide; ++i)
        for (int j = 0; j < LatticeSide; ++j)
            text[static_cast<size_t>(i * LatticeSide + j)] = static_cast<char>('0' + Lattice[i][j]);
    return text;
}

bool ReadLatticeText(const std::string& text)
{
    if (text.size() != static_cast<size_t>(SiteCount) || text.find_first_not_of("01") != std::string::npos)
        return false;
    for (int i = 0; i < LatticeSide; ++i)
        for (int j = 0; j < LatticeSide; ++j)
            Lattice[i][j] = static_cast<Spin>(text[static_cast<size_t>(i * LatticeSide + j)] - '0');
    return true;
}

// In the worker, after the Start's rows: what the parent needs from it.
// A further per-Start result goes here as one more trailer line, and is
// taken in TakeTrailer.
bool WriteTrailers(long start, RowOutput& output)
{
    if (Options.summary) {
        if (BatchChainResults().size() != 1)
            return false;
        const std::string line = StartTrailerLine(start, ChainTag, ChainResultText(BatchChainResults().front()));
        if (!output.Write(line.data(), line.size()))
            return false;
    }
    if (!Options.snapshotPath.empty() && start == Options.starts) {
        const std::string line = StartTrailerLine(start, LatticeTag, LatticeText());
        if (!output.Write(line.data(), line.size()))
            return false;
    }
    return output.Flush();
}

// In the parent, in Start order, after the rows of trailer.start.
bool TakeTrailer(const StartTrailer& trailer)
{
    ChainResult chain;
    // Trailers come in Start order, so the results are added in that order.
    if (trailer.tag == ChainTag && Options.summary && trailer.start == ExpectedChainStart &&
        ReadChainResultText(trailer.payload, chain)) {
        AddBatchChainResult(chain);
        ++ExpectedChainStart;
        return true;
    }
    if (trailer.tag == LatticeTag && trailer.start == Options.starts && ReadLatticeText(trailer.payload)) {
        LatticeReceived = true;
        return true;
    }
    HandOverError = "start " + std::to_string(trailer.start) + " handed back a result that cannot be used";
    return false;
}

int RunStartInWorker(long start, int outputFd)
{
    RowOutput output(outputFd);
    BeginBatch(Options, output, false);
    SetWindowOperations(BatchOperations());
    RandomCounter = DrawCounterAtStart(start, Options.sweeps);
    RunBatchStart(start);
    if (EndingSignal() != 0)
        EndBySignal(EndingSignal());   // the parent tells the user
    if (!BatchFailure().empty()) {
        std::fprintf(stderr, "ising-batch: %s\n", BatchFailure().c_str());
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
    if (output.Failed() || !WriteTrailers(start, output)) {
        std::fprintf(stderr, "ising-batch: start %ld cannot hand its rows on: %s\n", start,
                     std::strerror(output.Error()));
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
    return 0;
}

// Rows to standard output, with the ending signals open meanwhile: a write
// blocked on a reader that stopped reading gives up when one arrives, as it
// does in a run in this process.
bool WriteRows(const char* rows, size_t size)
{
    if (size == 0)
        return true;
    const sigset_t ending = EndingSignalSet();
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &ending, &before);
    const bool written = ParentOutput->Write(rows, size) && ParentOutput->Flush();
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
bool PassOn(const char* data, size_t size)
{
    size_t rowsBegin = 0;
    for (size_t lineBegin = 0; lineBegin < size;) {
        const char* const lineEnd = static_cast<const char*>(std::memchr(data + lineBegin, '\n', size - lineBegin));
        const size_t next = static_cast<size_t>(lineEnd - data) + 1;
        if (data[lineBegin] == StartTrailerMark) {
            if (!WriteRows(data + rowsBegin, lineBegin - rowsBegin))
                return false;
            StartTrailer trailer;
            if (!ReadStartTrailer(data + lineBegin, next - lineBegin, trailer) || !TakeTrailer(trailer)) {
                if (HandOverError.empty())
                    HandOverError = "a worker handed back a line that is neither a row nor a result";
                return false;
            }
            rowsBegin = next;
        } else {
            CountRow(data + lineBegin);
        }
        lineBegin = next;
    }
    return WriteRows(data + rowsBegin, size - rowsBegin);
}
}  // namespace

BatchWorkersResult RunBatchStartsInWorkers(const BatchOptions& options, int jobs, RowOutput& output)
{
    Options = options;
    ParentOutput = &output;
    HandOverError.clear();
    LatticeReceived = false;
    ExpectedChainStart = 1;
    BatchWorkersResult result;
    // A reader of the rows that goes away is noticed at once, as between the
    // passes of a run in this process, not at the next row.
    struct stat status {};
    const bool hasReader = fstat(STDOUT_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    result.pool = RunStartsInParallel(jobs, options.starts, RunStartInWorker, PassOn, hasReader ? STDOUT_FILENO : -1);
    if (result.pool.watchedReaderGone)
        output.Poll();   // fails the output as it would there: SIGPIPE, then EPIPE
    result.error = HandOverError;
    if (result.pool.outcome == ParallelOutcome::Completed && !options.snapshotPath.empty() && !LatticeReceived) {
        result.pool.outcome = ParallelOutcome::Failed;
        result.pool.error = "start " + std::to_string(options.starts) + " handed back no final lattice";
    }
    if (result.pool.outcome == ParallelOutcome::Completed && options.summary &&
        ExpectedChainStart != options.starts + 1) {
        result.pool.outcome = ParallelOutcome::Failed;
        result.pool.error = "start " + std::to_string(ExpectedChainStart) + " handed back no analysis";
    }
    return result;
}
