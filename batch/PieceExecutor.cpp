#include "PieceExecutor.h"

#include "EndingSignals.h"
#include "PieceRun.h"
#include "StartDraws.h"
#include "StartTrailer.h"

#include "ChainResultText.h"

#include "RandomStream.h"
#include "SpinLattice.h"
#include "WindowOperations.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
using Clock = std::chrono::steady_clock;

constexpr double ProgressAfterSeconds = 1.0;     // a run shorter than this shows nothing
constexpr double ProgressEverySeconds = 0.5;
constexpr double PassReportEverySeconds = 0.1;   // a worker's passes, to the parent's progress
constexpr int WorkerFailureStatus = 1;
// A worker's trailers, each "@UNIT TAG PAYLOAD", after the piece's rows.
constexpr const char* PassTag = "pass";         // payload: the piece's sweeps done, in decimal
constexpr const char* ChainTag = "chain";       // payload: the Start's ChainResultText
constexpr const char* LatticeTag = "lattice";   // payload: a '0' or '1' per site, i-major
constexpr const char* FailureTag = "failure";   // payload: why the piece could not go on (one line)
constexpr const char* EndTag = "end";           // no payload: the piece's last line
constexpr size_t MostPassDigits = 9;

double SecondsSince(Clock::time_point then)
{
    return std::chrono::duration<double>(Clock::now() - then).count();
}

// Where everything a piece gives arrives, in piece order, from this
// process's own pieces or from the workers' output.
class Collector {
public:
    Collector(const RunPlan& plan, RowOutput& output, bool showProgress)
        : plan_(plan), output_(output), showProgress_(showProgress), began_(Clock::now()), lastProgress_(began_)
    {
        if (plan.options.Analysed())
            chains_.resize(plan.points.size());
    }

    // Piece unit has made sweepsDone of its sweeps.
    void CountPasses(long unit, long sweepsDone)
    {
        if (unit != passedUnit_) {
            passedUnit_ = unit;
            passedSweeps_ = 0;
        }
        sweepsTotal_ += static_cast<uint64_t>(sweepsDone - passedSweeps_);
        passedSweeps_ = sweepsDone;
        if (showProgress_)
            ShowProgress(plan_.PieceAt(unit), sweepsDone);
    }

    void TakeChain(size_t point, const ChainResult& chain) { chains_[point].push_back(chain); }

    // On stderr, when progress was shown: sweeps made and sweeps per second.
    void ShowSpeed() const
    {
        if (!progressShown_ && !(showProgress_ && sweepsTotal_ > 0))
            return;
        const double elapsed = SecondsSince(began_);
        std::fprintf(stderr, "\r%llu sweeps in %.2f s: %.0f sweeps/s                    \n",
                     static_cast<unsigned long long>(sweepsTotal_), elapsed,
                     elapsed > 0 ? static_cast<double>(sweepsTotal_) / elapsed : 0.0);
    }

    const RunPlan& Plan() const { return plan_; }
    RowOutput& Output() { return output_; }
    bool ShowsProgress() const { return showProgress_; }
    std::vector<std::vector<ChainResult>> TakeChains() { return std::move(chains_); }

private:
    void ShowProgress(const Piece& piece, long sweepsDone)
    {
        const double elapsed = SecondsSince(began_);
        if (elapsed < ProgressAfterSeconds || SecondsSince(lastProgress_) < ProgressEverySeconds)
            return;
        lastProgress_ = Clock::now();
        progressShown_ = true;
        std::fprintf(stderr, "\rstart %ld/%ld  pass %ld/%ld  %.0f sweeps/s   ", piece.start, plan_.options.LastStart(),
                     sweepsDone, plan_.SweepsPerPiece(piece), static_cast<double>(sweepsTotal_) / elapsed);
    }

    const RunPlan& plan_;
    RowOutput& output_;
    const bool showProgress_;
    const Clock::time_point began_;
    Clock::time_point lastProgress_;
    bool progressShown_ = false;
    uint64_t sweepsTotal_ = 0;   // sweeps of all pieces so far
    long passedUnit_ = 0;        // the piece and sweeps of the last count
    long passedSweeps_ = 0;
    std::vector<std::vector<ChainResult>> chains_;
};

std::vector<BatchOptions> PointsOf(const RunPlan& plan, const Piece& piece)
{
    std::vector<BatchOptions> points;
    for (const size_t point : piece.points)
        points.push_back(plan.points[point]);
    return points;
}

// In this process: the pieces one after another, the runner of a point
// kept for its Starts.
RunResult RunHere(Collector& collector)
{
    const RunPlan& plan = collector.Plan();
    RunResult result;
    SetWindowOperations(PieceOperations());
    std::optional<PieceRunner> runner;
    for (long unit = plan.FirstUnit(); unit <= plan.LastUnit(); ++unit) {
        if (EndingSignal() != 0 || collector.Output().Failed())
            break;
        const Piece piece = plan.PieceAt(unit);
        if (!runner || unit == plan.FirstUnit() || plan.PieceAt(unit - 1).points != piece.points)
            runner.emplace(PointsOf(plan, piece), collector.Output());
        RandomCounter = DrawCounterAtStart(piece.start, plan.SweepsPerPiece(piece), plan.points[piece.points[0]].size);
        const std::vector<ChainResult> chains =
            runner->Run(piece.start, [&collector, unit](long sweepsDone) { collector.CountPasses(unit, sweepsDone); });
        if (!runner->Failure().empty()) {
            result.error = runner->Failure();
            break;
        }
        for (size_t k = 0; k < chains.size(); ++k)
            collector.TakeChain(piece.points[k], chains[k]);
    }
    collector.Output().Flush();
    return result;
}

// The lattice of the side in use, a '0' or '1' a site, i-major.
std::string LatticeText()
{
    const int side = LatticeSideInUse();
    std::string text(static_cast<size_t>(side * side), '0');
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            text[static_cast<size_t>(i * side + j)] = static_cast<char>('0' + Lattice[i][j]);
    return text;
}

// Into Lattice at side, which becomes the side in use, as the worker's was.
bool ReadLatticeText(const std::string& text, int side)
{
    if (text.size() != static_cast<size_t>(side * side) || text.find_first_not_of("01") != std::string::npos)
        return false;
    SetLatticeSide(side);
    BuildNeighbourTables();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            Lattice[i][j] = static_cast<Spin>(text[static_cast<size_t>(i * side + j)] - '0');
    return true;
}

bool WriteTrailer(RowOutput& output, long unit, const char* tag, const std::string& payload)
{
    const std::string line = StartTrailerLine(unit, tag, payload);
    return output.Write(line.data(), line.size());
}

// In the worker, after the piece's rows: what the parent needs from it, a
// chain trailer for each of its points ("POINT TEXT").
bool WriteTrailers(const RunPlan& plan, long unit, const std::vector<ChainResult>& chains, RowOutput& output)
{
    const Piece piece = plan.PieceAt(unit);
    if (plan.options.Analysed() && chains.size() != piece.points.size())
        return false;
    for (size_t k = 0; k < chains.size(); ++k)
        if (!WriteTrailer(output, unit, ChainTag, std::to_string(piece.points[k]) + " " + ChainResultText(chains[k])))
            return false;
    if (!plan.options.snapshotPath.empty() && unit == plan.LastUnit() &&
        !WriteTrailer(output, unit, LatticeTag, LatticeText()))
        return false;
    return WriteTrailer(output, unit, EndTag, "") && output.Flush();
}

// The worker's work, which may run out of memory. Without rows (the
// summary), the parent learns of the piece's passes from pass trailers.
int MakePieceInWorker(const RunPlan& plan, long unit, int outputFd, bool reportPasses)
{
    const Piece piece = plan.PieceAt(unit);
    RowOutput output(outputFd);
    PieceRunner runner(PointsOf(plan, piece), output);
    SetWindowOperations(PieceOperations());
    RandomCounter = DrawCounterAtStart(piece.start, plan.SweepsPerPiece(piece), plan.points[piece.points[0]].size);
    Clock::time_point lastReport = Clock::now();
    const PassReport report = [&](long sweepsDone) {
        if (reportPasses && SecondsSince(lastReport) >= PassReportEverySeconds) {
            lastReport = Clock::now();
            WriteTrailer(output, unit, PassTag, std::to_string(sweepsDone));
        }
    };
    const std::vector<ChainResult> chains = runner.Run(piece.start, report);
    if (EndingSignal() != 0)
        EndBySignal(EndingSignal());   // the parent tells the user
    if (!runner.Failure().empty()) {
        // The rows so far go on, and the parent says why the piece ended,
        // as a run in one process would.
        WriteTrailer(output, unit, FailureTag, runner.Failure());
        output.Flush();
        return WorkerFailureStatus;
    }
    if (output.Failed() || !WriteTrailers(plan, unit, chains, output)) {
        std::fprintf(stderr, "ising-batch: %s cannot hand its %s on: %s\n", plan.NameOf(unit).c_str(),
                     plan.IsScan() ? "analysis" : "rows", std::strerror(output.Error()));
        std::fflush(stderr);
        return WorkerFailureStatus;
    }
    return 0;
}

int MakePieceInWorkerGuarded(const RunPlan& plan, long unit, int outputFd, bool reportPasses)
{
    try {
        return MakePieceInWorker(plan, unit, outputFd, reportPasses);
    } catch (const std::bad_alloc&) {
        // What was handed on so far is whole lines: the pool takes no other.
        return WorkerOutOfMemoryStatus;
    }
}

// In the parent: reads the workers' output, in piece order, into the collector.
class WorkerReader {
public:
    explicit WorkerReader(Collector& collector) : collector_(collector), nextUnit_(collector.Plan().FirstUnit()) {}

    // Whole lines from the pool: rows go out, trailers are taken.
    bool Take(const char* data, size_t size)
    {
        size_t rowsBegin = 0;
        for (size_t lineBegin = 0; lineBegin < size;) {
            const char* const lineEnd =
                static_cast<const char*>(std::memchr(data + lineBegin, '\n', size - lineBegin));
            const size_t next = static_cast<size_t>(lineEnd - data) + 1;
            if (data[lineBegin] == StartTrailerMark) {
                if (!WriteRows(data + rowsBegin, lineBegin - rowsBegin))
                    return false;
                StartTrailer trailer;
                if (!ReadStartTrailer(data + lineBegin, next - lineBegin, trailer) || !TakeTrailer(trailer)) {
                    error_ = NameOfNext() + " handed back a result that cannot be used";
                    return false;
                }
                rowsBegin = next;
            } else {
                // A row's first two fields: its Start and pass.
                char* end = nullptr;
                std::strtol(data + lineBegin, &end, 10);
                collector_.CountPasses(nextUnit_, std::strtol(end + 1, nullptr, 10));
            }
            lineBegin = next;
        }
        return WriteRows(data + rowsBegin, size - rowsBegin);
    }

    // Every piece handed back all it owes; otherwise error says which did not.
    bool Complete(std::string& error) const
    {
        const RunPlan& plan = collector_.Plan();
        if (nextUnit_ <= plan.LastUnit()) {
            error = NameOfNext() + " handed back no " + (plan.options.Analysed() ? "analysis" : "end of its rows");
            return false;
        }
        if (!plan.options.snapshotPath.empty() && !latticeReceived_) {
            error = plan.NameOf(plan.LastUnit()) + " handed back no final lattice";
            return false;
        }
        return true;
    }

    const std::string& Error() const { return error_; }
    // Why the piece whose worker failed could not go on, as it said; empty
    // if it said nothing.
    const std::string& Failure() const { return failure_; }

private:
    std::string NameOfNext() const
    {
        const RunPlan& plan = collector_.Plan();
        return nextUnit_ <= plan.LastUnit() ? plan.NameOf(nextUnit_) : "a worker";
    }

    // Rows to standard output, with the ending signals open meanwhile: a
    // write blocked on a reader that stopped reading gives up when one
    // arrives, as it does in a run in this process.
    bool WriteRows(const char* rows, size_t size)
    {
        if (size == 0)
            return true;
        const sigset_t ending = EndingSignalSet();
        sigset_t before;
        sigprocmask(SIG_UNBLOCK, &ending, &before);
        const bool written = collector_.Output().Write(rows, size) && collector_.Output().Flush();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return written;
    }

    // A trailer of the piece due, in the order its worker writes them.
    bool TakeTrailer(const StartTrailer& trailer)
    {
        const RunPlan& plan = collector_.Plan();
        if (trailer.start != nextUnit_ || nextUnit_ > plan.LastUnit())
            return false;
        long sweepsDone = 0;
        if (ReadPassTrailer(trailer, sweepsDone)) {
            collector_.CountPasses(nextUnit_, sweepsDone);
            return true;
        }
        const Piece piece = plan.PieceAt(nextUnit_);
        ChainResult chain;
        const std::string expectedPoint =
            chainsTaken_ < piece.points.size() ? std::to_string(piece.points[chainsTaken_]) + " " : std::string();
        if (trailer.tag == ChainTag && plan.options.Analysed() && !expectedPoint.empty() &&
            trailer.payload.compare(0, expectedPoint.size(), expectedPoint) == 0 &&
            ReadChainResultText(trailer.payload.substr(expectedPoint.size()), chain)) {
            collector_.TakeChain(piece.points[chainsTaken_++], chain);
            return true;
        }
        if (trailer.tag == LatticeTag && !plan.options.snapshotPath.empty() && nextUnit_ == plan.LastUnit() &&
            ReadLatticeText(trailer.payload, plan.points[piece.points.back()].size)) {
            latticeReceived_ = true;
            return true;
        }
        if (trailer.tag == FailureTag && !trailer.payload.empty()) {
            failure_ = trailer.payload;   // its worker fails next
            return true;
        }
        if (trailer.tag == EndTag && trailer.payload.empty() &&
            (chainsTaken_ == piece.points.size() || !plan.options.Analysed())) {
            collector_.CountPasses(nextUnit_, plan.SweepsPerPiece(piece));   // all its sweeps are done now
            ++nextUnit_;
            chainsTaken_ = 0;
            return true;
        }
        return false;
    }

    // A report of sweepsDone, 0 ... sweeps in plain decimal digits.
    bool ReadPassTrailer(const StartTrailer& trailer, long& sweepsDone) const
    {
        const std::string& text = trailer.payload;
        if (trailer.tag != PassTag || text.empty() || text.size() > MostPassDigits ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        sweepsDone = std::strtol(text.c_str(), nullptr, 10);
        return sweepsDone <= collector_.Plan().SweepsPerPiece(collector_.Plan().PieceAt(nextUnit_));
    }

    Collector& collector_;
    long nextUnit_;
    size_t chainsTaken_ = 0;   // of the piece due
    bool latticeReceived_ = false;
    std::string error_;
    std::string failure_;
};

RunResult RunInWorkers(Collector& collector, int jobs)
{
    const RunPlan& plan = collector.Plan();
    RunResult result;
    WorkerReader reader(collector);
    // With the summary, progress on a terminal comes from the workers' pass
    // reports; rows show it otherwise.
    const bool reportPasses = plan.options.summary && collector.ShowsProgress();
    const StartRunner runPiece = [&plan, reportPasses](long unit, int outputFd) {
        return MakePieceInWorkerGuarded(plan, unit, outputFd, reportPasses);
    };
    const OutputSink take = [&reader](const char* data, size_t size) { return reader.Take(data, size); };
    StartNamer name;
    if (plan.IsScan())
        name = [&plan](long unit) { return plan.NameOf(unit); };
    // A reader of the rows that goes away is noticed at once, as between the
    // passes of a run in this process, not at the next row.
    struct stat status {};
    const bool hasReader = fstat(STDOUT_FILENO, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    result.pool = RunStartsInParallel(jobs, plan.FirstUnit(), plan.PieceCount(), runPiece, take,
                                      hasReader && !plan.options.summary ? STDOUT_FILENO : -1, name);
    if (result.pool.watchedReaderGone)
        collector.Output().Poll();   // fails the output as it would there: SIGPIPE, then EPIPE
    result.error = reader.Failure().empty() ? reader.Error() : reader.Failure();
    result.workerOutOfMemory =
        result.pool.outcome == ParallelOutcome::Failed && result.pool.failedExitStatus == WorkerOutOfMemoryStatus;
    std::string incomplete;
    if (result.pool.outcome == ParallelOutcome::Completed && !reader.Complete(incomplete)) {
        result.pool.outcome = ParallelOutcome::Failed;
        result.pool.error = incomplete;
    }
    collector.Output().Flush();
    return result;
}
}  // namespace

RunResult RunPieces(const RunPlan& plan, int jobs, RowOutput& output, bool showProgress)
{
    Collector collector(plan, output, showProgress);
    RunResult result = jobs == 1 ? RunHere(collector) : RunInWorkers(collector, jobs);
    result.chains = collector.TakeChains();
    collector.ShowSpeed();
    return result;
}
