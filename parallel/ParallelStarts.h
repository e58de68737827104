#pragma once
// Starts run side by side in worker processes, their output passed on in
// Start order as if they had run one after another.
//
// Processes, not threads: the simulation's data is process-wide and exists
// once, so each Start runs in a forked copy of this process, and the caller's
// process never runs a Start itself.

#include <cstddef>
#include <functional>
#include <string>

constexpr int MinParallelJobs = 1;
constexpr int MaxParallelJobs = 256;
// How long a stopped worker has, after SIGTERM, before SIGKILL.
constexpr int StopGraceMilliseconds = 2000;

// Processors this process may run on (its affinity mask), clamped to
// MinParallelJobs ... MaxParallelJobs.
int AvailableProcessors();

enum class ParallelOutcome {
    Completed,      // every Start's output reached the sink
    Failed,         // a worker failed, or one could not be started
    Interrupted,    // a stop signal arrived (see RunStartsInParallel)
    OutputFailed,   // the sink returned false
};

struct ParallelResult {
    ParallelOutcome outcome = ParallelOutcome::Completed;
    int signal = 0;           // the signal that interrupted the run
    long startsWritten = 0;   // the first startsWritten Starts reached the sink whole
    std::string error;        // what went wrong, naming the Start; empty if Completed
    bool watchedReaderGone = false;   // the watched output's reader went away
    // Failed by a worker that exited: its exit status (the runner's return
    // value, which may tell the cause); 0 otherwise.
    int failedExitStatus = 0;
};

// Runs Start start in a worker process: writes its output to
// outputFd and returns the worker's exit status, 0 for success. The worker
// then ends with _exit: no destructors, no atexit handlers, no stdio flush, so
// the runner flushes whatever it buffered. Setting up per-Start state (the
// random stream's counter) is the runner's business; it starts from a copy
// of the caller's process as it was when the Start was handed out.
using StartRunner = std::function<int(long start, int outputFd)>;

// Takes the next bytes of the output: always whole lines (ending in '\n').
// Returns false if they could not be written, which ends the run.
using OutputSink = std::function<bool(const char* data, size_t size)>;

// How messages name Start start, as a user reads it ("start 3 at
// temperature 2.4" where the Starts are a scan's pieces); empty: "start N".
using StartNamer = std::function<std::string(long start)>;

// Runs Starts firstStart ... firstStart + starts - 1 in at most jobs workers
// at once (MinParallelJobs ... MaxParallelJobs), handing them out in order: a
// worker is forked for the next Start as soon as one finishes. Messages name
// a Start as name gives it, or by these numbers where name is empty (an
// interruption's message counts the Starts by number). Where a process or descriptor limit allows no
// further worker, the run carries on with those that run (and at most as
// many from then on); it fails only if none can be started.
//
// The sink gets the Starts' outputs concatenated in Start order, line by line,
// each line as soon as it is complete and every earlier Start's output has
// been passed on. Whatever the outcome, what reached the sink is a prefix of
// that concatenation ending at a line end; the unfinished last line of a
// worker that failed or was stopped never reaches it.
//
// A worker fails the run if it exits with a non-zero status, is killed by a
// signal, or ends its output inside a line. The Starts before a failed one
// run on and are passed on, so that the output stops, and the error names
// the Start, where a run one after another would stop: the first failing
// Start in order. A worker killed by SIGXFSZ or SIGXCPU (it met the file size or CPU time limit)
// interrupts the run at once, as that signal would. On a failure, an interruption or
// a failed sink the remaining workers get SIGTERM (a worker that must clean
// up, say a temporary file, catches it), then SIGKILL after
// StopGraceMilliseconds; every worker has been waited for when this returns.
// Output of Starts still waiting for their turn is held in memory up to a
// bound, beyond which the workers ahead wait.
//
// During the call the pool handles the stop signals (the ending signals of
// EndingSignals.h) and SIGCHLD; they are
// blocked except while it waits (a sink may unblock the stop signals around
// a write that can block). A stop signal the caller ignores stays ignored;
// where the caller has a plain handler, the pool's handler calls it too, so
// the caller's record of the signal stays true. Dispositions and the signal
// mask are as before when it returns, and every worker starts with the
// caller's. Stdio's output streams are flushed before each fork, so no worker
// repeats what the caller had buffered. An exception from the sink propagates once the workers
// are stopped; one escaping runStart fails its worker. For a single-threaded
// process, one call at a time.
//
// watchedFd, if not -1, is where the sink's output goes (a pipe or socket):
// when its reader goes away (POLLERR or POLLHUP there) the run ends at once
// as OutputFailed, also while no output is due, and watchedReaderGone is set.
ParallelResult RunStartsInParallel(int jobs, long firstStart, long starts, const StartRunner& runStart,
                                   const OutputSink& sink, int watchedFd = -1, const StartNamer& name = {});
