#include "ParallelStarts.h"

#include "DescriptorWrites.h"
#include "EndingSignals.h"
#include "StartsText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// The stop signals are the ending signals.
constexpr const auto& StopSignals = EndingSignalList;
constexpr size_t ReadChunkBytes = 64 * 1024;
// A drain reads what a pipe holds (a pipe holds 64 KiB unless enlarged),
// bounded so that a worker writing on and on cannot keep it going.
constexpr int DrainChunks = 16;
// Output of Starts that wait for their turn; beyond it the workers ahead wait.
constexpr size_t MaxHeldBytes = 64 * 1024 * 1024;
constexpr int RunnerExceptionStatus = 1;
constexpr int ExitStatusMask = 0xff;

volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t ChildExited = 0;
// The caller's handlers of the stop signals (by index in StopSignals), null
// where it had none; set before the pool's handlers are installed.
void (*CallerHandlers[std::size(StopSignals)])(int);

extern "C" void OnStopSignal(int signal)
{
    if (StopSignal == 0)
        StopSignal = signal;
    // The caller's own record of the signal stays true.
    for (size_t k = 0; k < std::size(StopSignals); ++k)
        if (StopSignals[k] == signal && CallerHandlers[k] != nullptr)
            CallerHandlers[k](signal);
}

// Ends the wait when a worker exits (and, unlike SIG_IGN, keeps the exited
// worker for waitpid).
extern "C" void OnChildExit(int)
{
    ChildExited = 1;
}

// The pool's signal handling for the length of one run: handlers installed,
// the signals blocked except inside WaitMask's ppoll; all undone at the end.
class SignalScope {
public:
    SignalScope()
    {
        sigset_t handled;
        sigemptyset(&handled);
        for (const int signal : StopSignals)
            sigaddset(&handled, signal);
        sigaddset(&handled, SIGCHLD);
        sigprocmask(SIG_BLOCK, &handled, &callerMask_);
        waitMask_ = callerMask_;
        for (const int signal : StopSignals)
            sigdelset(&waitMask_, signal);
        sigdelset(&waitMask_, SIGCHLD);

        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = OnStopSignal;
        for (size_t k = 0; k < std::size(StopSignals); ++k) {
            sigaction(StopSignals[k], nullptr, &callerActions_[k]);
            const auto caller = callerActions_[k].sa_handler;
            const bool plainHandler = (callerActions_[k].sa_flags & SA_SIGINFO) == 0 && caller != SIG_DFL &&
                                      caller != SIG_IGN;
            CallerHandlers[k] = plainHandler ? caller : nullptr;
            // A signal the caller ignores (SIGHUP under nohup) stays ignored.
            if (caller != SIG_IGN || (callerActions_[k].sa_flags & SA_SIGINFO) != 0)
                sigaction(StopSignals[k], &action, nullptr);
        }
        action.sa_handler = OnChildExit;
        action.sa_flags = SA_NOCLDSTOP;
        sigaction(SIGCHLD, &action, &callerChildAction_);
    }

    ~SignalScope()
    {
        // Unblocked first, so that a signal still pending reaches the pool's
        // handler, not the caller's.
        sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
        RestoreActions();
    }

    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

    // In a worker: the caller's dispositions and mask (nothing is pending in
    // a fresh child).
    void RestoreInWorker() const
    {
        RestoreActions();
        sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    }

    // The mask to wait with: the caller's, with the pool's signals open.
    const sigset_t& WaitMask() const { return waitMask_; }

private:
    void RestoreActions() const
    {
        for (size_t k = 0; k < std::size(StopSignals); ++k)
            sigaction(StopSignals[k], &callerActions_[k], nullptr);
        sigaction(SIGCHLD, &callerChildAction_, nullptr);
    }

    sigset_t callerMask_;
    sigset_t waitMask_;
    struct sigaction callerActions_[std::size(StopSignals)];
    struct sigaction callerChildAction_;
};

// A stop signal that arrived but has not been handled yet (it waits in the
// blocked set), or 0.
int PendingStopSignal()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (const int signal : StopSignals)
        if (sigismember(&pending, signal) == 1)
            return signal;
    return 0;
}

// Whether a worker could not be started for want of a process or a
// descriptor (a limit of the user's or the system's), not for a fault.
bool IsResourceLimit(int error)
{
    return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

// One Start handed out and not yet passed on in full.
struct Flight {
    long start = 0;
    pid_t pid = -1;       // -1 once waited for
    int fd = -1;          // read end of its pipe; -1 once at end of file
    int waitStatus = 0;   // from waitpid, once waited for
    bool stopped = false;   // sent SIGTERM by the pool while it ran
    std::string held;     // read, not yet passed on

    bool Exited() const { return pid < 0; }
    bool Finished() const { return Exited() && fd < 0; }
    bool Succeeded() const { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }
};

class Pool {
public:
    Pool(int jobs, long firstStart, long starts, const StartRunner& runStart, const OutputSink& sink,
         const SignalScope& signals, int watchedFd, const StartNamer& name)
        : jobs_(jobs), firstStart_(firstStart), lastStart_(firstStart + starts - 1), starts_(starts),
          runStart_(runStart), sink_(sink), signals_(signals), watchedFd_(watchedFd), name_(name),
          nextStart_(firstStart)
    {
    }

    // Stops whatever still runs, also when the sink threw.
    ~Pool() { StopWorkers(); }   // Finish has stopped them unless the sink threw

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    ParallelResult Run();

private:
    ParallelResult Finish(ParallelOutcome outcome, const std::string& error);
    // A worker failed: true with the run's result in ended if that ends the
    // run now; false if the Starts before it go on (those after it stopped).
    bool TakeFailure(const Flight& failed, ParallelResult& ended);
    // Hands out Starts while fewer than jobs_ workers run, no Start has
    // failed and the held output is under its bound; a process or
    // descriptor limit lowers jobs_ instead while any worker runs. False with
    // error if a Start could not be handed out otherwise.
    bool LaunchWhileRoom(std::string& error);
    // Sends SIGTERM to the workers of Starts after failed's: once a Start has
    // failed, no later one is passed on.
    void StopWorkersAfter(const Flight& failed);
    ParallelResult Interrupt(int signal);
    std::string DescribeRun() const;
    ParallelOutcome PassFront(std::string& error);
    const Flight* FailedFlight() const;
    std::string DescribeFailure(const Flight& flight) const;
    // "start N", or as name_ gives it.
    std::string NameOf(long start) const;
    // Starts a worker for the next Start; false with error (and the errno in
    // cause) if it could not be started.
    bool Launch(std::string& error, int& cause);
    [[noreturn]] void RunWorker(long start, int outputFd);
    void ReapExited();
    bool WaitForEvents(std::string& error);
    // Reads what the pipe holds now, at most maxChunks chunks.
    void ReadFrom(Flight& flight, int maxChunks);
    void ReadDroppingOutput();
    void StopWorkers();
    size_t HeldBytes() const;
    int RunningWorkers() const;

    int jobs_;   // lowered when a limit allows no more processes or descriptors
    const long firstStart_;
    const long lastStart_;
    const long starts_;
    const StartRunner& runStart_;
    const OutputSink& sink_;
    const SignalScope& signals_;
    const int watchedFd_;
    const StartNamer& name_;
    bool watchedReaderGone_ = false;
    bool failureSeen_ = false;     // a Start failed: no further one is handed out
    std::deque<Flight> flights_;   // in Start order; the front's turn to be passed on
    long nextStart_;               // the next Start to hand out
    long startsWritten_ = 0;
    std::vector<pollfd> polled_;   // what WaitForEvents waits on, and for whom
    std::vector<Flight*> polledFlights_;
};

ParallelResult Pool::Run()
{
    for (;;) {
        if (ChildExited != 0) {
            ChildExited = 0;   // before waiting, so that no exit goes unseen
            ReapExited();
        }
        if (StopSignal != 0)
            return Interrupt(StopSignal);
        if (const Flight* failed = FailedFlight()) {
            ParallelResult ended;
            if (TakeFailure(*failed, ended))
                return ended;
        }
        std::string error;
        const ParallelOutcome passed = PassFront(error);
        if (passed != ParallelOutcome::Completed)
            return Finish(passed, error);
        if (flights_.empty() && nextStart_ > lastStart_)
            return Finish(ParallelOutcome::Completed, "");
        if (!flights_.empty() && flights_.front().Exited() && !flights_.front().Succeeded())
            continue;   // a failed Start's turn has come: nothing more to wait for
        if (!LaunchWhileRoom(error))
            return Finish(ParallelOutcome::Failed, error);
        if (!WaitForEvents(error))
            return Finish(ParallelOutcome::Failed, error);
        if (watchedReaderGone_)
            return Finish(ParallelOutcome::OutputFailed, "the output's reader went away");
    }
}

bool Pool::TakeFailure(const Flight& failed, ParallelResult& ended)
{
    if (const int signal = PendingStopSignal()) {   // a Ctrl-C reaches the workers too
        ended = Interrupt(signal);
        return true;
    }
    // A worker that met the file size or CPU time limit ends the run as the
    // limit ends a run in one process: by that signal, whatever the jobs.
    if (WIFSIGNALED(failed.waitStatus) &&
        (WTERMSIG(failed.waitStatus) == SIGXFSZ || WTERMSIG(failed.waitStatus) == SIGXCPU)) {
        ended = Interrupt(WTERMSIG(failed.waitStatus));
        return true;
    }
    // The front's last whole lines first, as a run one after another would show them.
    if (&failed == &flights_.front()) {
        ReadFrom(flights_.front(), DrainChunks);
        std::string error;
        if (PassFront(error) != ParallelOutcome::Completed)
            ended = Finish(ParallelOutcome::OutputFailed, error);
        else
            ended = Finish(ParallelOutcome::Failed, DescribeFailure(failed));
        if (WIFEXITED(failed.waitStatus))
            ended.failedExitStatus = WEXITSTATUS(failed.waitStatus);
        return true;
    }
    // The Starts before it still run: their rows come first, and one of them
    // may fail too (a frame folder gone fails them all), so the rows stop and
    // the message names the first failing Start in order, as in a run one
    // after another. Later Starts are stopped.
    StopWorkersAfter(failed);
    return false;
}

bool Pool::LaunchWhileRoom(std::string& error)
{
    while (!failureSeen_ && RunningWorkers() < jobs_ && nextStart_ <= lastStart_ && HeldBytes() < MaxHeldBytes) {
        int cause = 0;
        if (Launch(error, cause))
            continue;
        // A process or descriptor limit: carry on with the workers that
        // run (as many as run now, from here on); fail only without any.
        if (!IsResourceLimit(cause) || RunningWorkers() == 0)
            return false;
        jobs_ = RunningWorkers();
    }
    return true;
}

ParallelResult Pool::Finish(ParallelOutcome outcome, const std::string& error)
{
    StopWorkers();
    flights_.clear();
    ParallelResult result;
    result.outcome = outcome;
    result.startsWritten = startsWritten_;
    result.error = error;
    result.watchedReaderGone = watchedReaderGone_;
    return result;
}

ParallelResult Pool::Interrupt(int signal)
{
    // What the front has written so far, in whole lines, still counts.
    std::string error;
    if (!flights_.empty()) {
        ReadFrom(flights_.front(), DrainChunks);
        if (PassFront(error) == ParallelOutcome::OutputFailed)
            return Finish(ParallelOutcome::OutputFailed, error);
    }
    error = "interrupted by " + SignalName(signal);
    if (startsWritten_ == starts_) {
        error += " after all " + std::to_string(starts_) + " starts were written";
    } else {
        error += " during start " + std::to_string(firstStart_ + startsWritten_) + " of " + DescribeRun() + "; ";
        error += startsWritten_ > 0 ? StartsText(firstStart_, firstStart_ + startsWritten_ - 1) + " written in full"
                                    : "no start written in full";
    }
    ParallelResult result = Finish(ParallelOutcome::Interrupted, error);
    result.signal = signal;
    return result;
}

// "5" for Starts 1 ... 5; "starts 3 ... 7" for a run that begins later.
std::string Pool::DescribeRun() const
{
    if (firstStart_ == 1)
        return std::to_string(starts_);
    return StartsText(firstStart_, lastStart_);
}

// Passes on the front's whole lines, and moves on past each finished Start.
// Completed if all is well so far; otherwise the outcome, with error set.
ParallelOutcome Pool::PassFront(std::string& error)
{
    while (!flights_.empty()) {
        Flight& front = flights_.front();
        const size_t lineEnd = front.held.rfind('\n');
        if (lineEnd != std::string::npos) {
            if (!sink_(front.held.data(), lineEnd + 1)) {
                error = "the output of " + NameOf(front.start) + " could not be written";
                return ParallelOutcome::OutputFailed;
            }
            front.held.erase(0, lineEnd + 1);
        }
        if (!front.Finished() || !front.Succeeded())
            return ParallelOutcome::Completed;
        if (!front.held.empty()) {
            error = NameOf(front.start) + " ended its output inside a line";
            return ParallelOutcome::Failed;
        }
        flights_.pop_front();
        ++startsWritten_;
    }
    return ParallelOutcome::Completed;
}

const Flight* Pool::FailedFlight() const
{
    for (const Flight& flight : flights_)
        if (flight.Exited() && !flight.Succeeded())
            return &flight;
    return nullptr;
}

std::string Pool::DescribeFailure(const Flight& flight) const
{
    const std::string start = NameOf(flight.start);
    const int status = flight.waitStatus;
    if (WIFEXITED(status))
        return start + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status))
        return start + " was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return start + " failed";
}

std::string Pool::NameOf(long start) const
{
    return name_ ? name_(start) : "start " + std::to_string(start);
}

bool Pool::Launch(std::string& error, int& cause)
{
    const long start = nextStart_;
    const auto cannotStart = [&](int failure) {
        cause = failure;
        error = "cannot start a worker for " + NameOf(start) + ": " + std::strerror(failure);
        return false;
    };
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return cannotStart(errno);
    // The read end never blocks, or a read could hold up the stop signals.
    const int flags = fcntl(ends[0], F_GETFL);
    if (flags < 0 || fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) != 0) {
        const int failure = errno;
        close(ends[0]);
        close(ends[1]);
        return cannotStart(failure);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        const int failure = errno;
        close(ends[0]);
        close(ends[1]);
        return cannotStart(failure);
    }
    if (pid == 0) {
        close(ends[0]);
        RunWorker(start, ends[1]);
    }
    close(ends[1]);
    Flight flight;
    flight.start = start;
    flight.pid = pid;
    flight.fd = ends[0];
    flights_.push_back(std::move(flight));
    ++nextStart_;
    return true;
}

void Pool::RunWorker(long start, int outputFd)
{
    signals_.RestoreInWorker();
    for (const Flight& flight : flights_)
        if (flight.fd >= 0)
            close(flight.fd);
    int status = RunnerExceptionStatus;
    try {
        status = runStart_(start, outputFd);
    } catch (...) {
        const std::string message = NameOf(start) + ": unexpected exception\n";
        WriteAll(STDERR_FILENO, message.data(), message.size());
    }
    // Only the low eight bits reach the parent: keep a failure a failure.
    if (status != 0 && (status & ExitStatusMask) == 0)
        status = RunnerExceptionStatus;
    // Not exit(): the parent's destructors, atexit handlers and stdio buffers
    // belong to the parent.
    _exit(status & ExitStatusMask);
}

void Pool::ReapExited()
{
    for (Flight& flight : flights_) {
        if (flight.Exited())
            continue;
        int status = 0;
        const pid_t reaped = waitpid(flight.pid, &status, WNOHANG);
        if (reaped == flight.pid) {
            flight.pid = -1;
            flight.waitStatus = status;
        } else if (reaped < 0 && errno == ECHILD) {
            // Lost to someone else's waitpid: not known to have succeeded.
            flight.pid = -1;
            flight.waitStatus = EXIT_FAILURE << 8;
        }
    }
}

bool Pool::WaitForEvents(std::string& error)
{
    // The front is always read (it goes straight to the sink); the others
    // only while the held output is within bounds.
    const bool readAll = HeldBytes() < MaxHeldBytes;
    polled_.clear();
    polledFlights_.clear();
    for (Flight& flight : flights_) {
        if (flight.fd < 0 || (!readAll && &flight != &flights_.front()))
            continue;
        polled_.push_back({flight.fd, POLLIN, 0});
        polledFlights_.push_back(&flight);
    }
    // No events asked: only an error or hang-up there is reported.
    if (watchedFd_ >= 0)
        polled_.push_back({watchedFd_, 0, 0});
    // Wakes for output, for an exited worker (SIGCHLD), for a stop signal and
    // for the watched output's reader going away.
    const int ready = ppoll(polled_.data(), polled_.size(), nullptr, &signals_.WaitMask());
    if (ready < 0) {
        if (errno == EINTR)
            return true;
        error = std::string("cannot wait for the workers: ") + std::strerror(errno);
        return false;
    }
    for (size_t k = 0; k < polledFlights_.size(); ++k)
        if (polled_[k].revents != 0)
            ReadFrom(*polledFlights_[k], 1);
    if (watchedFd_ >= 0 && (polled_.back().revents & (POLLERR | POLLHUP)) != 0)
        watchedReaderGone_ = true;
    return true;
}

void Pool::ReadFrom(Flight& flight, int maxChunks)
{
    char chunk[ReadChunkBytes];
    for (int n = 0; flight.fd >= 0 && n < maxChunks; ++n) {
        const ssize_t got = read(flight.fd, chunk, sizeof chunk);
        if (got > 0) {
            flight.held.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        close(flight.fd);   // end of file, or a pipe that cannot be read
        flight.fd = -1;
    }
}

void Pool::StopWorkersAfter(const Flight& failed)
{
    failureSeen_ = true;
    bool after = false;
    for (Flight& flight : flights_) {
        if (after && !flight.Exited() && !flight.stopped) {
            kill(flight.pid, SIGTERM);
            flight.stopped = true;
        }
        after = after || &flight == &failed;
    }
}

void Pool::StopWorkers()
{
    bool anyRunning = false;
    for (Flight& flight : flights_)
        if (!flight.Exited()) {
            kill(flight.pid, SIGTERM);
            flight.stopped = true;
            anyRunning = true;
        }
    // Their output is drained (and dropped) meanwhile, so that none of them
    // waits on a full pipe instead of cleaning up.
    const auto deadline = Clock::now() + std::chrono::milliseconds(StopGraceMilliseconds);
    while (anyRunning && Clock::now() < deadline) {
        std::vector<pollfd> polled;
        for (const Flight& flight : flights_)
            if (flight.fd >= 0)
                polled.push_back({flight.fd, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                               static_cast<long>(left.count() % 1000000000)};
        if (left.count() > 0)
            ppoll(polled.data(), polled.size(), &timeout, &signals_.WaitMask());
        ReadDroppingOutput();
        ReapExited();
        anyRunning = RunningWorkers() > 0;
    }
    for (Flight& flight : flights_) {
        if (!flight.Exited()) {
            kill(flight.pid, SIGKILL);
            while (waitpid(flight.pid, &flight.waitStatus, 0) < 0 && errno == EINTR) {
            }
            flight.pid = -1;
        }
        if (flight.fd >= 0) {
            close(flight.fd);
            flight.fd = -1;
        }
    }
}

void Pool::ReadDroppingOutput()
{
    for (Flight& flight : flights_) {
        ReadFrom(flight, DrainChunks);
        flight.held.clear();
    }
}

size_t Pool::HeldBytes() const
{
    size_t held = 0;
    for (size_t k = 1; k < flights_.size(); ++k)
        held += flights_[k].held.size();
    return held;
}

int Pool::RunningWorkers() const
{
    return static_cast<int>(std::count_if(flights_.begin(), flights_.end(),
                                          [](const Flight& flight) { return !flight.Exited(); }));
}
}  // namespace

int AvailableProcessors()
{
    long count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    else
        count = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(count, MinParallelJobs, MaxParallelJobs));
}

ParallelResult RunStartsInParallel(int jobs, long firstStart, long starts, const StartRunner& runStart,
                                   const OutputSink& sink, int watchedFd, const StartNamer& name)
{
    ParallelResult result;
    if (jobs < MinParallelJobs || jobs > MaxParallelJobs || starts < 0 || firstStart < 1) {
        result.outcome = ParallelOutcome::Failed;
        result.error = "jobs must be " + std::to_string(MinParallelJobs) + " ... " + std::to_string(MaxParallelJobs) +
                       ", starts at least 0 and the first start at least 1";
        return result;
    }
    StopSignal = 0;
    ChildExited = 0;
    const SignalScope signals;
    Pool pool(jobs, firstStart, starts, runStart, sink, signals, watchedFd, name);
    return pool.Run();
}
