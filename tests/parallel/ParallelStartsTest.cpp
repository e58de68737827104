// Starts in worker processes: output in Start order and in whole lines for
// any number of workers, failing and interrupted runs, and the real
// simulation giving the same rows as Starts made one after another.
#include "ParallelStarts.h"

#include "EndingSignals.h"
#include "LatticeFingerprint.h"
#include "Observables.h"
#include "RandomStream.h"
#include "RunControl.h"
#include "StartDraws.h"
#include "StartDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
// A reference to the list itself, so a signal added there is at once sent by the stop test and
// checked by ExpectCleanedUp.
constexpr const auto& StopSignalsToTest = EndingSignalList;   // every one the pool handles

void SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

double SecondsSince(Clock::time_point then)
{
    return std::chrono::duration<double>(Clock::now() - then).count();
}

// Writes the whole text or returns false. A pipe may take only part of a long text, so the loop
// goes on from what was taken; a call interrupted by a signal is made again. An empty text
// succeeds without a write.
bool WriteAll(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Whether this process has no child left, running or waiting to be reaped.
bool NoChildrenLeft()
{
    // With WNOHANG, waitpid returns 0 while a child still runs and a process id when one was
    // waiting to be reaped; only -1 with ECHILD means that there is none.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// With a one-digit Start and line number the text has 15 bytes, newline included; size checks
// below build on this equal length.
std::string Line(long start, int n)
{
    return "start " + std::to_string(start) + " line " + std::to_string(n) + "\n";
}

// What Starts 1 to starts would write one after another, the order that the pool must give however
// its workers finish.
std::string ExpectedOutput(long starts, int linesPerStart)
{
    std::string out;
    for (long start = 1; start <= starts; ++start)
        for (int n = 0; n < linesPerStart; ++n)
            out += Line(start, n);
    return out;
}

constexpr int LinesPerStart = 4;

// Known lines, each written in two pieces with pauses that differ from Start
// to Start; Start 1 begins last, so later Starts finish first.
int WriteKnownLines(long start, int fd)
{
    // Start 1 waits 60 ms, Start 2 only 14 % 11 = 3 ms and Start 3 21 % 11 = 10 ms.
    SleepMilliseconds(start == 1 ? 60 : static_cast<int>(start * 7 % 11));
    for (int n = 0; n < LinesPerStart; ++n) {
        const std::string line = Line(start, n);
        if (!WriteAll(fd, line.substr(0, 7)))
            return 1;
        SleepMilliseconds(static_cast<int>((start * 5 + n * 3) % 7));
        if (!WriteAll(fd, line.substr(7)))
            return 1;
    }
    return 0;
}

// Collects what reaches the sink and checks that each piece is whole lines.
struct Collected {
    std::string text;
    int calls = 0;
    bool allWholeLines = true;

    // The sink keeps a pointer to this object, which must therefore outlive the run and stay where
    // it is. It returns true to let the run go on.
    OutputSink Sink()
    {
        return [this](const char* data, size_t size) {
            ++calls;
            // The size is tested first, so an empty piece counts as a failure and no byte before
            // the data is read. Once false, the flag stays false.
            allWholeLines = allWholeLines && size > 0 && data[size - 1] == '\n';
            text.append(data, size);
            return true;
        };
    }
};

// Passing a null new action makes sigaction report the present one without changing it. Handler
// and caller's flags must both match.
bool SameDisposition(int signal, const struct sigaction& before)
{
    // The flags a caller sets (the C library adds others of its own).
    constexpr int callerFlags = SA_SIGINFO | SA_RESTART | SA_NODEFER | SA_RESETHAND | SA_ONSTACK | SA_NOCLDSTOP;
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler == before.sa_handler && (now.sa_flags & callerFlags) == (before.sa_flags & callerFlags);
}

// The fixture notes the signal dispositions and mask before a test and gives it a temporary folder
// of its own. Tests call ExpectCleanedUp after a run to compare the process with these notes,
// inside their loops too, so that a leftover is reported under the case that caused it.
class ParallelStartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSimulationState();
        // NoChildrenLeft asks about any child of the process, so one left from before would be
        // blamed on the run under test.
        ASSERT_TRUE(NoChildrenLeft());
        for (size_t k = 0; k < std::size(StopSignalsToTest); ++k)
            sigaction(StopSignalsToTest[k], nullptr, &before_[k]);
        sigaction(SIGCHLD, nullptr, &beforeChild_);
        // With a null set nothing is blocked; the call only reads the mask.
        sigprocmask(SIG_BLOCK, nullptr, &maskBefore_);
        char pattern[] = "/tmp/parallel-starts-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }

    void TearDown() override
    {
        EXPECT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0) << folder_;
        ResetSimulationState();
    }

    // After any run: no child left, dispositions and mask as before.
    void ExpectCleanedUp() const
    {
        EXPECT_TRUE(NoChildrenLeft());
        for (size_t k = 0; k < std::size(StopSignalsToTest); ++k)
            EXPECT_TRUE(SameDisposition(StopSignalsToTest[k], before_[k])) << strsignal(StopSignalsToTest[k]);
        EXPECT_TRUE(SameDisposition(SIGCHLD, beforeChild_));
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        // Sets of signals have no portable comparison as a whole, so membership is compared one
        // signal at a time.
        for (const int signal : StopSignalsToTest)
            EXPECT_EQ(sigismember(&mask, signal), sigismember(&maskBefore_, signal)) << strsignal(signal);
        EXPECT_EQ(sigismember(&mask, SIGCHLD), sigismember(&maskBefore_, SIGCHLD));
    }

    // Names left in the test's folder, without the two entries for the folder itself and its
    // parent.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    struct sigaction before_[std::size(StopSignalsToTest)];
    struct sigaction beforeChild_;
    sigset_t maskBefore_;
    std::string folder_;
};

TEST_F(ParallelStartsTest, OutputIsInStartOrderForAnyNumberOfWorkers)
{
    constexpr long starts = 7;
    const std::string expected = ExpectedOutput(starts, LinesPerStart);
    // From a single worker, where nothing can overtake, to more workers than the 7 Starts can use.
    for (const int jobs : {1, 2, 3, 8, 20}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Collected out;
        const ParallelResult result = RunStartsInParallel(jobs, 1, starts, WriteKnownLines, out.Sink());
        EXPECT_EQ(result.outcome, ParallelOutcome::Completed) << result.error;
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(result.startsWritten, starts);
        EXPECT_EQ(out.text, expected);
        EXPECT_TRUE(out.allWholeLines);
        ExpectCleanedUp();
    }
}

// A run of Starts 5 ... 8 hands out those numbers, in order, and names them.
TEST_F(ParallelStartsTest, ARunThatBeginsLaterKeepsTheStartsNumbers)
{
    // Start 7 fails with status 3 before it writes anything, so the output can only hold lines of
    // other Starts.
    auto run = [](long start, int fd) { return start == 7 ? 3 : WriteKnownLines(start, fd); };
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Collected whole;
        // The arguments after jobs are the first Start and the number of Starts, not the last one:
        // 5 and 4 mean Starts 5 to 8.
        const ParallelResult completed = RunStartsInParallel(jobs, 5, 4, WriteKnownLines, whole.Sink());
        EXPECT_EQ(completed.outcome, ParallelOutcome::Completed) << completed.error;
        EXPECT_EQ(completed.startsWritten, 4);
        // The expected text is that of Starts 1 to 8 with the part for Starts 1 to 4 cut off the
        // front.
        EXPECT_EQ(whole.text, ExpectedOutput(8, LinesPerStart).substr(ExpectedOutput(4, LinesPerStart).size()));
        Collected out;
        const ParallelResult failed = RunStartsInParallel(jobs, 5, 4, run, out.Sink());
        EXPECT_EQ(failed.outcome, ParallelOutcome::Failed);
        EXPECT_EQ(failed.error, "start 7 failed (exit status 3)");
        // One worker at a time has written Starts 5 and 6 before 7 fails;
        // with more, 7 may fail first.
        const size_t twoStarts = 2 * LinesPerStart * Line(5, 0).size();
        // One worker must give exactly the 2 * 4 * 15 = 120 bytes of Starts 5 and 6. With more,
        // how far the output got depends on timing, so it is compared with as much of the full
        // text as it has: it must be a beginning of it.
        EXPECT_EQ(out.text, whole.text.substr(0, jobs == 1 ? twoStarts : out.text.size()));
        EXPECT_LE(out.text.size(), twoStarts);
        // A Start is 4 * 15 = 60 bytes here, so the count and the text must agree: 120 bytes go
        // with 2 Starts written.
        EXPECT_EQ(failed.startsWritten * LinesPerStart * Line(5, 0).size(), jobs == 1 ? twoStarts : out.text.size());
        ExpectCleanedUp();
    }
}

TEST_F(ParallelStartsTest, LargeOutputsOfStartsAheadAreHeldInOrder)
{
    // Far more than a pipe holds, from Starts that finish before Start 1.
    constexpr long starts = 4;
    // At 15 bytes or more a line, a Start writes over 300000 bytes, so a worker's write cannot
    // finish until the parent has read most of it.
    constexpr int lines = 20000;
    auto run = [](long start, int fd) {
        if (start == 1)
            SleepMilliseconds(200);
        std::string text;
        for (int n = 0; n < lines; ++n)
            text += Line(start, n);
        return WriteAll(fd, text) ? 0 : 1;
    };
    for (const int jobs : {2, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Collected out;
        const ParallelResult result = RunStartsInParallel(jobs, 1, starts, run, out.Sink());
        EXPECT_EQ(result.outcome, ParallelOutcome::Completed) << result.error;
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts, over a megabyte
        // each, on a failure.
        EXPECT_TRUE(out.text == ExpectedOutput(starts, lines));
        EXPECT_TRUE(out.allWholeLines);
        ExpectCleanedUp();
    }
}

TEST_F(ParallelStartsTest, LinesReachTheSinkWhileTheirStartStillRuns)
{
    // Start 1 goes on only once its first line has reached the sink.
    const std::string marker = folder_ + "/first line seen";
    auto run = [&](long start, int fd) {
        if (start == 2)
            return WriteAll(fd, "2 only\n") ? 0 : 1;
        WriteAll(fd, "1 first\n");
        // Should the pool hold lines back until their Start ends, this worker would wait for ever;
        // the deadline turns that into a failed run.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (access(marker.c_str(), F_OK) != 0 && Clock::now() < deadline)
            SleepMilliseconds(5);
        if (access(marker.c_str(), F_OK) != 0) {
            WriteAll(fd, "1 timed out\n");
            return 1;
        }
        return WriteAll(fd, "1 second\n") ? 0 : 1;
    };
    Collected out;
    OutputSink collect = out.Sink();
    auto sink = [&](const char* data, size_t size) {
        // Searched for, not compared, as a piece may hold more than one line. The temporary stream
        // creates the marker by being opened, and closes it at once.
        if (std::string(data, size).find("1 first\n") != std::string::npos)
            std::ofstream{marker};
        return collect(data, size);
    };
    const ParallelResult result = RunStartsInParallel(2, 1, 2, run, sink);
    EXPECT_EQ(result.outcome, ParallelOutcome::Completed) << result.error;
    // Start 2 writes its line without waiting, yet it may only come out after Start 1 has ended.
    EXPECT_EQ(out.text, "1 first\n1 second\n2 only\n");
    ExpectCleanedUp();
}

// How Start 3 of 5 fails, and what the run says about it.
struct FailureCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    int (*run)(int fd);
    const char* error;
};

// Each case first writes a whole line, which must still come out. A process passes on only the low
// 8 bits of its exit status, so 256 would arrive as 0 and look like success; it has to be reported
// as 1. An exception leaving the runner must also end the worker with 1.
const FailureCase FailureCases[] = {
    {"exit status", [](int fd) { WriteAll(fd, "3 before\n"); return 7; }, "start 3 failed (exit status 7)"},
    {"status 256, whose low byte is 0", [](int fd) { WriteAll(fd, "3 before\n"); return 256; },
     "start 3 failed (exit status 1)"},
    {"killed",
     [](int fd) {
         WriteAll(fd, "3 before\n");
         // SIGKILL cannot be caught, so the return after it is not reached; it gives the lambda
         // its result type.
         raise(SIGKILL);
         return 0;
     },
     "start 3 was killed by signal 9 (Killed)"},
    {"exception",
     [](int fd) -> int {
         WriteAll(fd, "3 before\n");
         throw std::runtime_error("no");
     },
     "start 3 failed (exit status 1)"},
    {"output ends inside a line", [](int fd) { WriteAll(fd, "3 before\n3 unfinished"); return 0; },
     "start 3 ended its output inside a line"},
};

TEST_F(ParallelStartsTest, AFailingWorkerFailsTheRunNamingItsStart)
{
    constexpr long starts = 5;
    const std::string expected = ExpectedOutput(starts, LinesPerStart);
    for (const FailureCase& c : FailureCases) {
        auto run = [&](long start, int fd) { return start == 3 ? c.run(fd) : WriteKnownLines(start, fd); };
        for (const int jobs : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            Collected out;
            const ParallelResult result = RunStartsInParallel(jobs, 1, starts, run, out.Sink());
            EXPECT_EQ(result.outcome, ParallelOutcome::Failed);
            EXPECT_EQ(result.error, c.error);
            // The failed Start's line is in the output, but the Start is not counted as written.
            EXPECT_EQ(result.startsWritten, 2);
            EXPECT_TRUE(out.allWholeLines);
            // Starts 1 and 2, which run on, and the failed Start's whole
            // lines: what one worker gives, whatever the number.
            const std::string upToFailure = ExpectedOutput(2, LinesPerStart) + "3 before\n";
            EXPECT_EQ(out.text, upToFailure);
            ExpectCleanedUp();
        }
    }
}

// Workers that fail together are reaped in any order; the run stops, and its
// error names the Start, where a run one after another would: at the first
// failing Start in order (here Start 1, which fails last).
TEST_F(ParallelStartsTest, SeveralFailingWorkersNameTheFirstFailingStart)
{
    auto run = [](long start, int fd) {
        if (start == 2)
            return WriteKnownLines(start, fd);
        WriteAll(fd, std::to_string(start) + " before\n");
        // Starts 3 and 4 fail at once and Start 1 only after 150 ms. As each returns its own
        // number, the status in the error also tells whose failure was taken.
        SleepMilliseconds(start == 1 ? 150 : 0);
        return static_cast<int>(start);
    };
    Collected out;
    const ParallelResult result = RunStartsInParallel(4, 1, 4, run, out.Sink());
    EXPECT_EQ(result.outcome, ParallelOutcome::Failed);
    EXPECT_EQ(result.error, "start 1 failed (exit status 1)");
    EXPECT_EQ(result.startsWritten, 0);
    // The lines of Starts 2 to 4 were made as well, but none may follow a Start that failed before
    // them.
    EXPECT_EQ(out.text, "1 before\n");
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, UnfinishedLineOfAWorkerThatDiesIsDropped)
{
    auto run = [](long start, int fd) {
        if (start == 1) {
            // The second line has no end when the worker dies. Passing it on would break the rule
            // that the sink gets whole lines.
            WriteAll(fd, "1 whole\n1 par");
            SleepMilliseconds(50);   // the piece may be read before the death is seen
            raise(SIGKILL);
        }
        return WriteKnownLines(start, fd);
    };
    Collected out;
    const ParallelResult result = RunStartsInParallel(3, 1, 3, run, out.Sink());
    EXPECT_EQ(result.outcome, ParallelOutcome::Failed);
    EXPECT_EQ(result.error, "start 1 was killed by signal 9 (Killed)");
    EXPECT_EQ(result.startsWritten, 0);
    EXPECT_EQ(out.text, "1 whole\n");
    ExpectCleanedUp();
}

// Workers that announce themselves with their process id, then wait.
int AnnounceAndWait(long start, int fd)
{
    WriteAll(fd, std::to_string(start) + " " + std::to_string(getpid()) + "\n");
    // A signal can cut sleep short, so it is called again and again; the worker ends only when it
    // is stopped from outside.
    for (;;)
        sleep(60);
}

std::vector<pid_t> AnnouncedWorkers(const std::string& text)
{
    std::vector<pid_t> pids;
    std::istringstream in(text);
    // Reads pairs of Start and process id until the text runs out, and keeps the process ids.
    for (long start = 0, pid = 0; in >> start >> pid;)
        pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

TEST_F(ParallelStartsTest, StopSignalsEndTheRunAndStopEveryWorker)
{
    for (const int signal : StopSignalsToTest) {
        SCOPED_TRACE(strsignal(signal));
        // The signal comes as soon as Start 1's first line is out.
        Collected out;
        OutputSink collect = out.Sink();
        auto sink = [&](const char* data, size_t size) {
            // Sent from inside the sink, so the run is surely under way. The sink then reports
            // success, and the end of the run can only be put down to the signal.
            kill(getpid(), signal);
            return collect(data, size);
        };
        const auto began = Clock::now();
        const ParallelResult result = RunStartsInParallel(3, 1, 6, AnnounceAndWait, sink);
        // The workers wait without end, so a run that returns at all has stopped them; the limit
        // is wide to allow for a slow machine.
        EXPECT_LT(SecondsSince(began), 30.0);
        EXPECT_EQ(result.outcome, ParallelOutcome::Interrupted) << result.error;
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(result.startsWritten, 0);
        // Finding the text at position 0, with the search held to that position, means that the
        // error begins with it.
        EXPECT_EQ(result.error.rfind("interrupted by SIG", 0), 0u) << result.error;
        EXPECT_NE(result.error.find("during start 1 of 6; no start written in full"), std::string::npos)
            << result.error;
        const std::vector<pid_t> workers = AnnouncedWorkers(out.text);
        // Start 1 never finishes, so announcements of Starts 2 and 3 must stay held back and a
        // single process id is readable.
        ASSERT_EQ(workers.size(), 1u) << out.text;
        EXPECT_EQ(out.text.rfind("1 ", 0), 0u);
        errno = 0;
        // Signal 0 sends nothing and only asks whether the process exists. An unreaped worker
        // would still be found, so ESRCH shows that it was waited for too.
        EXPECT_EQ(kill(workers[0], 0), -1);   // gone, not a zombie either
        EXPECT_EQ(errno, ESRCH);
        ExpectCleanedUp();
    }
}

TEST_F(ParallelStartsTest, InterruptionReportsTheStartsWrittenInFull)
{
    // Start 3 signals from inside its worker once Starts 1 and 2 have reached
    // the sink, then announces itself and waits.
    const pid_t parent = getpid();
    const std::string marker = folder_ + "/start 2 written";
    auto run = [&](long start, int fd) {
        if (start < 3)
            return WriteKnownLines(start, fd);
        // Start 3 may run beside Starts 1 and 2; without this wait its signal could come before
        // they are written, and the count of 2 would depend on timing.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (access(marker.c_str(), F_OK) != 0 && Clock::now() < deadline)
            SleepMilliseconds(5);
        // The id was taken before the run: getpid called here would give the worker's own.
        kill(parent, SIGINT);
        return AnnounceAndWait(start, fd);
    };
    Collected out;
    OutputSink collect = out.Sink();
    auto sink = [&](const char* data, size_t size) {
        // The last line of Start 2, number 3 as lines count from 0; when it reaches the sink,
        // Start 1 is already out in full.
        if (std::string(data, size).find(Line(2, LinesPerStart - 1)) != std::string::npos)
            std::ofstream{marker};
        return collect(data, size);
    };
    const ParallelResult result = RunStartsInParallel(3, 1, 5, run, sink);
    EXPECT_EQ(result.outcome, ParallelOutcome::Interrupted);
    EXPECT_EQ(result.error, "interrupted by SIGINT during start 3 of 5; starts 1 ... 2 written in full");
    EXPECT_EQ(result.startsWritten, 2);
    // Start 3's announcement may or may not have come before the signal.
    const std::string written = ExpectedOutput(2, LinesPerStart);
    EXPECT_EQ(out.text.substr(0, written.size()), written);
    // Two endings are allowed: nothing after Start 2, or text that goes on directly with Start 3's
    // announcement.
    EXPECT_TRUE(out.text.size() == written.size() || out.text.rfind("3 ", written.size()) == written.size())
        << out.text;
    EXPECT_TRUE(out.allWholeLines);
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, AStoppedWorkerMayCleanUpOnSigterm)
{
    // Each worker keeps a temporary file while it runs and removes it when
    // asked to stop, as a worker writing a picture would.
    static volatile std::sig_atomic_t stopAsked;
    const std::string folder = folder_;
    auto run = [&](long start, int fd) {
        stopAsked = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { stopAsked = 1; };
        // Set inside the worker, so it replaces whatever handling of SIGTERM the worker began with
        // and leaves the parent's alone.
        sigaction(SIGTERM, &action, nullptr);
        const std::string temporary = folder + "/start " + std::to_string(start) + ".tmp";
        std::ofstream{temporary} << "partial";
        // Written only after the temporary file exists, so by the time the sink is called Start 1
        // has something to clean up.
        WriteAll(fd, Line(start, 0));
        while (stopAsked == 0)
            SleepMilliseconds(5);
        // Reached only if the worker is asked with SIGTERM and given time; a worker killed
        // outright would leave its file in the folder.
        unlink(temporary.c_str());
        return 0;
    };
    Collected out;
    OutputSink collect = out.Sink();
    auto sink = [&](const char* data, size_t size) {
        SleepMilliseconds(100);   // the other workers have made their files
        kill(getpid(), SIGINT);
        return collect(data, size);
    };
    const ParallelResult result = RunStartsInParallel(3, 1, 3, run, sink);
    EXPECT_EQ(result.outcome, ParallelOutcome::Interrupted);
    // The workers return 0 once stopped, yet nothing of Starts 2 and 3 may follow after the
    // interruption.
    EXPECT_EQ(out.text, Line(1, 0));
    // The message is built only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(FolderEntries().empty()) << FolderEntries().front();
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, AWorkerIgnoringSigtermIsKilled)
{
    auto run = [](long start, int fd) {
        // With SIGTERM ignored, the endless wait can only be ended by SIGKILL, which a process
        // cannot ignore.
        signal(SIGTERM, SIG_IGN);
        return AnnounceAndWait(start, fd);
    };
    Collected out;
    OutputSink collect = out.Sink();
    auto sink = [&](const char* data, size_t size) {
        kill(getpid(), SIGTERM);
        return collect(data, size);
    };
    const auto began = Clock::now();
    const ParallelResult result = RunStartsInParallel(2, 1, 2, run, sink);
    const double seconds = SecondsSince(began);
    EXPECT_EQ(result.outcome, ParallelOutcome::Interrupted);
    // The lower limit shows that the worker got its time to stop before it was killed, with a
    // tenth taken off for coarse timing; the upper one shows that the kill did come.
    EXPECT_GE(seconds, StopGraceMilliseconds / 1000.0 * 0.9);
    EXPECT_LT(seconds, StopGraceMilliseconds / 1000.0 + 20.0);
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, AFailedSinkEndsTheRun)
{
    int calls = 0;
    // Takes the first piece and refuses the second. The count of 2 checked below means that a sink
    // that has refused is not called again.
    auto sink = [&](const char*, size_t) { return ++calls < 2; };
    const ParallelResult result = RunStartsInParallel(2, 1, 4, WriteKnownLines, sink);
    EXPECT_EQ(result.outcome, ParallelOutcome::OutputFailed);
    // The second piece comes from Start 1 or 2, as the lines happen to arrive.
    EXPECT_TRUE(result.error == "the output of start 1 could not be written" ||
                result.error == "the output of start 2 could not be written")
        << result.error;
    EXPECT_EQ(calls, 2);
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, AnExceptionFromTheSinkComesOutOnceTheWorkersAreStopped)
{
    // The result type is spelled out because a body that only throws would otherwise give void.
    auto sink = [](const char*, size_t) -> bool { throw std::runtime_error("sink"); };
    // These workers never end by themselves, so the pool must stop and reap them before it lets
    // the exception through.
    EXPECT_THROW(RunStartsInParallel(3, 1, 6, AnnounceAndWait, sink), std::runtime_error);
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, NoWorkerForBadArgumentsOrNoStarts)
{
    auto run = [](long start, int fd) { return WriteAll(fd, Line(start, 0)) ? 0 : 1; };
    Collected out;
    // The values just outside both ends of the range, and a negative one.
    for (const int jobs : {0, -1, MaxParallelJobs + 1}) {
        SCOPED_TRACE(jobs);
        const ParallelResult result = RunStartsInParallel(jobs, 1, 3, run, out.Sink());
        EXPECT_EQ(result.outcome, ParallelOutcome::Failed);
        EXPECT_EQ(result.error, "jobs must be 1 ... 256, starts at least 0 and the first start at least 1");
    }
    // A negative number of Starts and a first Start of 0 are refused, whereas 0 Starts, below, is
    // a complete run with nothing to do.
    EXPECT_EQ(RunStartsInParallel(2, 1, -1, run, out.Sink()).outcome, ParallelOutcome::Failed);
    EXPECT_EQ(RunStartsInParallel(2, 0, 3, run, out.Sink()).outcome, ParallelOutcome::Failed);
    const ParallelResult none = RunStartsInParallel(4, 1, 0, run, out.Sink());
    EXPECT_EQ(none.outcome, ParallelOutcome::Completed);
    EXPECT_EQ(none.startsWritten, 0);
    // The same collector served the calls above, so none of them may have passed on a single
    // piece.
    EXPECT_EQ(out.calls, 0);
    ExpectCleanedUp();
}

TEST_F(ParallelStartsTest, WorkersDoNotRepeatWhatTheCallerHadBuffered)
{
    const std::string path = folder_ + "/caller's stream";
    FILE* stream = std::fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("written once\n", stream);   // still in the stream's buffer
    // A runner that flushes every stream before it returns, as one writing
    // through stdio must.
    auto run = [](long start, int fd) {
        // Flushes the worker's copies of the caller's streams too. If the buffered text had been
        // carried into a worker, it would be written there and once more by the parent, and the
        // file would show the line twice or more.
        std::fflush(nullptr);
        return WriteAll(fd, Line(start, 0)) ? 0 : 1;
    };
    Collected out;
    const ParallelResult result = RunStartsInParallel(3, 1, 4, run, out.Sink());
    // Closed before the file is read back, so that text still buffered in the parent would be
    // counted as well.
    std::fclose(stream);
    EXPECT_EQ(result.outcome, ParallelOutcome::Completed) << result.error;
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "written once\n");
    ExpectCleanedUp();
}

TEST(AvailableProcessorsTest, CountsTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // The processors this process may run on, not those of the machine: bound to 2 of 8 it must
    // give 2, and no more than the pool accepts as jobs.
    EXPECT_EQ(AvailableProcessors(), std::min(CPU_COUNT(&set), MaxParallelJobs));
    EXPECT_GE(AvailableProcessors(), 1);
}

// The real simulation: each Start in its own worker from its computed
// counter gives the rows of Starts made one after another.
std::string* RowText;
// RecordRow is given only the number of sweeps, so these globals tell it which Start it is in and
// where to write: to the string if RowText is set, else to this descriptor.
int RowFd = -1;
long RowStart;

// A row for every pass, for the Start driver: never ends the Start early.
bool RecordRow(long sweepsDone)
{
    char row[160];
    // The row holds the random counter and the lattice's fingerprint beside the measured values,
    // so two runs that differ in their draws or spins differ in text even where ones and energy
    // agree.
    const int length = std::snprintf(row, sizeof row, "%ld,%ld,%u,%d,%.6f,%llx\n", RowStart, sweepsDone,
                                     RandomCounter, CountOnes(), EnergyPerSpin(),
                                     static_cast<unsigned long long>(LatticeFingerprint()));
    if (RowText != nullptr)
        RowText->append(row, static_cast<size_t>(length));
    else
        WriteAll(RowFd, std::string(row, static_cast<size_t>(length)));
    return true;
}

TEST_F(ParallelStartsTest, SimulationRowsEqualStartsMadeOneAfterAnother)
{
    constexpr long starts = 5;
    constexpr long sweeps = 2;
    std::string sequential;
    RowText = &sequential;
    SetWindowOperations({StartDriverPump, nullptr, nullptr});
    // The state is not reset between Starts: the random counter runs on from one to the next,
    // which is what the workers must reproduce by computing it. The loop variable is the global
    // that RecordRow prints.
    for (RowStart = 1; RowStart <= starts; ++RowStart)
        DriveStart(sweeps, RecordRow);
    // Workers inherit this pointer. Left set, it would send their rows into their own copy of the
    // string and nothing into the pipe.
    RowText = nullptr;
    // Three rows a Start, 15 in all; without this an empty text could later match an empty output.
    ASSERT_EQ(std::count(sequential.begin(), sequential.end(), '\n'), starts * (sweeps + 1));

    auto run = [](long start, int fd) {
        ResetSimulationState();
        // Puts the worker where the draws of the Starts before it would have left the counter,
        // without making those Starts.
        RandomCounter = DrawCounterAtStart(start, sweeps);
        RowStart = start;
        RowFd = fd;
        SetWindowOperations({StartDriverPump, nullptr, nullptr});
        DriveStart(sweeps, RecordRow);
        return 0;
    };
    for (const int jobs : {1, 2, 3, 8}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        ResetSimulationState();
        Collected out;
        const ParallelResult result = RunStartsInParallel(jobs, 1, starts, run, out.Sink());
        EXPECT_EQ(result.outcome, ParallelOutcome::Completed) << result.error;
        EXPECT_EQ(out.text, sequential);
        ExpectCleanedUp();
    }
}
}  // namespace
