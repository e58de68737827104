// Every way a run ends early: ending signals, a file size limit, a reader
// that goes away, a standard output that is closed or fails; whole rows and
// no half-written file each time.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
TEST_F(BatchToolTest, InterruptKeepsRowsWholeAndWritesNoSnapshot)
{
    const std::string path = folder_ + "/never.pbm";
    const auto began = std::chrono::steady_clock::now();
    const Outcome o = Run({"--sweeps", "500000", "--snapshot", path}, 0.5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_LT(seconds, 30.0);
    const auto lines = Lines(o.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], Header);
    EXPECT_EQ(o.out.back(), '\n');
    for (size_t n = 1; n < lines.size(); ++n)
        EXPECT_EQ(std::count(lines[n].begin(), lines[n].end(), ','), 7) << lines[n];
    EXPECT_TRUE(FolderEntries().empty());
}

// Rows go to standard output or nowhere: never into the snapshot, whatever
// the caller left closed.
TEST_F(BatchToolTest, ClosedOrUnusableStandardOutputIsAnErrorBeforeAnyWork)
{
    struct Case {
        const char* name;
        std::vector<int> closed;       // descriptors closed at start
        bool readOnlyOutput;           // standard output open for reading only
        int status;
        const char* message;           // stderr, when it is open
    };
    const Case cases[] = {
        {"standard output closed", {1}, false, 1, "ising-batch: standard output is closed\n"},
        {"all three closed", {0, 1, 2}, false, 1, ""},
        {"standard output read-only", {}, true, 1, "ising-batch: standard output is not open for writing\n"},
        {"input and error closed", {0, 2}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ + "/s.pbm";
        Launch launch;
        launch.arguments = {"--sweeps", "3", "--snapshot", path};
        const std::string readable = folder_ + "/readable";
        std::ofstream(readable) << "";
        launch.inChild = [&] {
            if (c.readOnlyOutput)
                dup2(open(readable.c_str(), O_RDONLY), 1);
            for (const int fd : c.closed)
                close(fd);
        };
        const Outcome o = Run(launch);
        unlink(readable.c_str());
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.err, c.message);
        if (c.status == 0) {
            EXPECT_EQ(Lines(o.out).size(), 5u) << o.out;
            const std::string pbm = ReadFile(path);
            EXPECT_EQ(pbm.size(), PbmSize);
            EXPECT_EQ(pbm.rfind("P4\n250 250\n", 0), 0u);
            EXPECT_EQ(FolderEntries(), std::vector<std::string>{"s.pbm"});
            unlink(path.c_str());
        } else {
            EXPECT_TRUE(o.out.empty()) << o.out;
            EXPECT_TRUE(FolderEntries().empty());
        }
    }
}

// Every signal that ends the tool leaves whole rows and no file, and the
// tool ends by that signal (the shell's 128 + its number).
TEST_F(BatchToolTest, EndingSignalsLeaveWholeRowsAndNoFiles)
{
    struct Case {
        int signal;
        const char* message;
    };
    const Case cases[] = {
        {SIGINT, InterruptedMessage},
        {SIGTERM, InterruptedMessage},
        {SIGHUP, InterruptedMessage},
        {SIGQUIT, InterruptedMessage},
        {SIGALRM, InterruptedMessage},
        {SIGUSR1, InterruptedMessage},
        {SIGUSR2, InterruptedMessage},
        {SIGVTALRM, InterruptedMessage},
        {SIGPROF, InterruptedMessage},
        {SIGXFSZ, "ising-batch: file size limit reached; rows so far are complete, no snapshot written\n"},
        {SIGXCPU, "ising-batch: CPU time limit reached; rows so far are complete, no snapshot written\n"},
        {SIGPIPE, ""},   // the reader went away: nobody to tell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        Launch launch;
        launch.arguments = {"--sweeps", "500000", "--snapshot", folder_ + "/never.pbm"};
        launch.signal = c.signal;
        launch.signalAfter = 0.3;
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 128 + c.signal);
        EXPECT_TRUE(o.bySignal);
        EXPECT_EQ(o.err, c.message);
        ExpectWholeRows(o.out);
        EXPECT_GE(Lines(o.out).size(), 2u);
        EXPECT_TRUE(FolderEntries().empty());
    }
}

// A CPU time limit (ulimit -S -t) ends the run as its signal does: whole
// rows, no snapshot, a message, and the status of SIGXCPU; in workers, each
// of which has the limit of its own, too.
TEST_F(BatchToolTest, CpuTimeLimitKeepsRowsWholeAndSaysSo)
{
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        Launch launch;
        launch.arguments = {"--sweeps", "500000", "--starts", "3", "--jobs", jobs, "--snapshot", folder_ + "/never.pbm"};
        launch.inChild = [] {
            const rlimit limit{1, RLIM_INFINITY};   // a second of CPU, then SIGXCPU every second
            setrlimit(RLIMIT_CPU, &limit);
        };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 128 + SIGXCPU) << o.err;
        EXPECT_EQ(o.err, "ising-batch: CPU time limit reached; rows so far are complete, no snapshot written\n");
        ExpectWholeRows(o.out);
        EXPECT_GE(Lines(o.out).size(), 2u);
        EXPECT_TRUE(FolderEntries().empty());
    }
}

// A notice or message that cannot be written to stderr fails the run, as a
// row that cannot be written does, once the table is out.
TEST_F(BatchToolTest, StandardErrorThatTakesNothingIsAFailure)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {"notices of a short summary", {"--summary", "--sweeps", "20"}, 1},
        {"nothing to say", {"--sweeps", "20"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.arguments = c.arguments;
        launch.inChild = [] {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDERR_FILENO);
        };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, c.status);
        EXPECT_FALSE(o.out.empty()) << "the table or rows are out all the same";
    }
}

// A chains file that the disk cannot take, once the run is done: the
// summary is out all the same, the earlier chains file is kept whole, and
// the status says the run failed.
TEST_F(BatchToolTest, AFullDiskForTheChainsFileKeepsTheSummary)
{
    const std::string disk = folder_ + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (not root?)";
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{disk};
    const std::string chains = disk + "/ensemble.chains";
    const Outcome earlier = Run({"--summary", "--sweeps", "20", "--chains", chains});
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    const std::string kept = ReadFile(chains);
    // The rest of the disk filled, but for room for the probe's empty file.
    WriteFile(disk + "/filler", std::string(64 * 1024 - 4096 - kept.size(), 'x'));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const Outcome o = Run({"--summary", "--sweeps", "20", "--starts", "8", "--jobs", jobs, "--chains", chains});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(Lines(o.out).size(), 9u) << "the header and eight observables";
        EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(chains), kept);
    }
}

// A file size limit met by the snapshot after the summary went out: the
// message says the summary is complete.
TEST_F(BatchToolTest, FileSizeLimitAfterTheSummarySaysItIsOut)
{
    Launch launch;
    launch.arguments = {"--summary", "--sweeps", "20", "--snapshot", folder_ + "/never.pbm"};
    launch.inChild = [] { SetFileSizeLimit(2000); };   // the table, but not the picture
    const Outcome o = Run(launch);
    EXPECT_EQ(o.status, 128 + SIGXFSZ);
    EXPECT_EQ(Lines(o.out).size(), 9u);
    EXPECT_EQ(o.err.substr(o.err.find("ising-batch: file size")),
              "ising-batch: file size limit reached; the summary is complete, no snapshot written\n");
    EXPECT_TRUE(FolderEntries().empty());
}

// A file size limit stops the rows at a whole row, and the snapshot too.
TEST_F(BatchToolTest, FileSizeLimitKeepsRowsWholeAndWritesNoSnapshot)
{
    constexpr rlim_t Limit = 1000;   // a dozen rows, less than a snapshot
    struct Case {
        const char* name;
        const char* sweeps;
        bool ignoreSignal;   // SIGXFSZ ignored: the write fails instead
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"rows", "500000", false, 128 + SIGXFSZ,
         "ising-batch: file size limit reached; rows so far are complete, no snapshot written\n"},
        {"rows, signal ignored", "500000", true, 1, "ising-batch: cannot write to standard output: File too large\n"},
        {"snapshot", "0", false, 128 + SIGXFSZ,
         "ising-batch: file size limit reached; rows so far are complete, no snapshot written\n"},
    };
    for (const Case& c : cases)
        for (const char* jobs : {"1", "3"}) {   // in this process, and in workers
            SCOPED_TRACE(std::string(c.name) + ", jobs " + jobs);
            Launch launch;
            launch.arguments = {"--sweeps", c.sweeps, "--snapshot", folder_ + "/never.pbm",
                                "--starts", "3", "--jobs", jobs};
            launch.inChild = [&] {
                SetFileSizeLimit(Limit);
                if (c.ignoreSignal)
                    signal(SIGXFSZ, SIG_IGN);
            };
            const Outcome o = Run(launch);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.err, c.message);
            EXPECT_LE(o.out.size(), Limit);
            ExpectWholeRows(o.out);
            EXPECT_TRUE(FolderEntries().empty());
        }
}

// Each row reaches a pipe within 10 ms of being made, and a reader that
// goes away ends the run within moments, not at the next row or the run's
// end.
TEST_F(BatchToolTest, ReaderGoingAwayEndsTheRunPromptly)
{
    struct Case {
        const char* name;
        bool ignorePipeSignal;   // SIGPIPE ignored: the write fails instead
        int status;
        bool bySignal;
        const char* message;
    };
    const Case cases[] = {
        {"SIGPIPE", false, 128 + SIGPIPE, true, ""},
        {"SIGPIPE ignored", true, 1, false, "ising-batch: cannot write to standard output: Broken pipe\n"},
    };
    for (const Case& c : cases)
        for (const char* jobs : {"1", "3"}) {   // in this process, and in workers
            SCOPED_TRACE(std::string(c.name) + ", jobs " + jobs);
            int pipeEnds[2];
            ASSERT_EQ(pipe(pipeEnds), 0);
            const std::string errPath = folder_ + "/stderr";
            // A row every 100000 sweeps: the next row after pass 0 is far away.
            const std::vector<std::string> arguments = {"--sweeps", "500000", "--every", "100000", "--snapshot",
                                                        folder_ + "/never.pbm", "--starts", "3", "--jobs", jobs};
            const pid_t pid = fork();
            if (pid == 0) {
                ResetSignals();
                if (c.ignorePipeSignal)
                    signal(SIGPIPE, SIG_IGN);
                dup2(pipeEnds[1], 1);
                close(pipeEnds[0]);
                close(pipeEnds[1]);
                dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
                ExecBatch(arguments);
            }
            close(pipeEnds[1]);
            // Read the header and the first row, as head -n 2 would.
            std::string got;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::count(got.begin(), got.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline) {
                pollfd ready{pipeEnds[0], POLLIN, 0};
                if (poll(&ready, 1, 100) == 1) {
                    char buffer[256];
                    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    got.append(buffer, static_cast<size_t>(n));
                }
            }
            EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 2) << "the first rows arrived only at the end: " << got;
            close(pipeEnds[0]);
            const auto closed = std::chrono::steady_clock::now();
            Outcome o;
            WaitUntil(pid, closed + std::chrono::seconds(RunDeadlineSeconds), o);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
            EXPECT_LT(seconds, 10.0);   // within moments; a busy machine gets ample room
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.bySignal, c.bySignal);
            EXPECT_EQ(ReadFile(errPath), c.message);
            unlink(errPath.c_str());
            EXPECT_TRUE(FolderEntries().empty());
        }
}

// A failed write ends everything at once, help and version included.
TEST_F(BatchToolTest, WriteErrorsEndTheRunAtOnce)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"--version"},
        {"--sweeps", "100000", "--snapshot", folder_ + "/never.pbm"},
        {"--sweeps", "100000", "--every", "100000", "--starts", "2", "--snapshot", folder_ + "/never.pbm"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0]);
        Launch launch;
        launch.arguments = arguments;
        launch.inChild = [] { dup2(open("/dev/full", O_WRONLY), 1); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "ising-batch: cannot write to standard output: No space left on device\n");
        // No work was done: a finished run would have written its snapshot.
        EXPECT_TRUE(FolderEntries().empty());
    }
}
// The summary is written only at the end, but an output that takes nothing
// (/dev/full) fails it before any work, as it fails the rows' header: no
// frame is written.
TEST_F(BatchToolTest, SummaryToAnOutputThatTakesNothingFailsBeforeAnyWork)
{
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const std::string frames = folder_ + "/frames";
        Launch launch;
        launch.arguments = {"--summary", "--sweeps", "200", "--starts", "2", "--jobs", jobs, "--frames", frames,
                            "--frame-every", "1000"};
        launch.inChild = [] { dup2(open("/dev/full", O_WRONLY), 1); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "ising-batch: cannot write to standard output: No space left on device\n");
        EXPECT_TRUE(EntriesOf(frames).empty()) << "the run was made";
    }
}
// Output appended to a file (">>") that meets the file size limit keeps what
// the file held before the run, and of the run's output whole rows only:
// with the summary, none of the table.
TEST_F(BatchToolTest, AppendedOutputKeepsWhatTheFileHeld)
{
    const std::string earlier = "observable,mean\nenergy,-1.2\n";
    constexpr rlim_t Room = 150;   // the header and a row or two, not a whole table
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool rows;   // rows may follow what was there; else nothing may
    };
    const Case cases[] = {
        {"summary", {"--summary", "--sweeps", "200", "--starts", "2", "--jobs", "1"}, false},
        {"summary from workers", {"--summary", "--sweeps", "200", "--starts", "2", "--jobs", "2"}, false},
        {"rows", {"--sweeps", "200", "--starts", "2", "--jobs", "1"}, true},
        {"rows from workers", {"--sweeps", "200", "--starts", "2", "--jobs", "2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string results = folder_ + "/results.csv";
        WriteFile(results, earlier);
        Launch launch;
        launch.arguments = c.arguments;
        launch.inChild = [&] {
            dup2(open(results.c_str(), O_WRONLY | O_APPEND), 1);
            SetFileSizeLimit(earlier.size() + Room);
        };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 128 + SIGXFSZ) << o.err;
        const std::string after = ReadFile(results);
        ASSERT_EQ(after.substr(0, earlier.size()), earlier) << "what the file held was lost";
        if (c.rows)
            ExpectWholeRows(after.substr(earlier.size()));
        else
            EXPECT_EQ(after, earlier);
        unlink(results.c_str());
    }
}

// Running out of memory (here: an address-space limit too small for the
// summary's series) ends the run with status 1 and one message, whole rows
// only and no file; the same run made smaller succeeds under that limit.
TEST_F(BatchToolTest, OutOfMemoryEndsWithOneMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in a small address space";
#endif
    // The program and a short run's series, but not 500000 sweeps of series
    // (three of 4 MB a Start): the least address space a short summary runs
    // in, found first as the libraries' and arrays' sizes vary, and 6 MB.
    const auto fits = [this](rlim_t bytes) {
        Launch launch;
        launch.arguments = {"--summary", "--sweeps", "300", "--starts", "2", "--jobs", "1"};
        launch.inChild = [bytes] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        };
        return Run(launch).status == 0;
    };
    constexpr rlim_t Step = 256 * 1024;
    rlim_t tooSmall = 1024 * 1024, enough = 256 * 1024 * 1024;
    ASSERT_TRUE(fits(enough));
    while (enough - tooSmall > Step) {
        const rlim_t middle = (tooSmall + enough) / 2 / Step * Step;
        (fits(middle) ? enough : tooSmall) = middle;
    }
    const rlim_t AddressSpace = enough + 6 * 1024 * 1024;
    const std::string snapshot = folder_ + "/never.png";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"summary", {"--summary", "--sweeps", "500000", "--starts", "2", "--jobs", "1", "--snapshot", snapshot}, 1,
         "ising-batch: out of memory; the output so far is complete, no snapshot written\n"},
        {"summary, jobs 2", {"--summary", "--sweeps", "500000", "--starts", "2", "--jobs", "2", "--snapshot", snapshot}, 1,
         "ising-batch: out of memory; the output so far is complete, no snapshot written\n"},
        {"a scan in workers", {"--summary", "--sweeps", "500000", "--temperature", "2.0,2.4", "--jobs", "2"}, 1,
         "ising-batch: out of memory; the output so far is complete, no snapshot written\n"},
        {"a shorter summary fits", {"--summary", "--sweeps", "300", "--starts", "2", "--jobs", "1"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.arguments = c.arguments;
        launch.inChild = [AddressSpace] {
            const rlimit limit{AddressSpace, AddressSpace};
            setrlimit(RLIMIT_AS, &limit);
        };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, c.status);
        EXPECT_FALSE(o.bySignal);
        if (c.status != 0) {
            EXPECT_EQ(o.err, c.message);
            EXPECT_TRUE(o.out.empty());
        } else {
            EXPECT_EQ(Lines(o.out).size(), 9u) << o.err;   // the header and eight observables
        }
        EXPECT_TRUE(FolderEntries().empty());
    }
}
// A reader that takes the first Start's rows and a little more, then stops
// reading without going away: a stop signal still ends the run within the
// grace, by that signal, and what reached the pipe is whole rows, with
// workers as in one process.
TEST_F(BatchToolTest, StopSignalEndsARunWhoseReaderStalled)
{
    constexpr size_t ReadPastFirstStart = 3000;
    constexpr double EndWithinSeconds = 10.0;   // the pool's grace is 2 s; a busy machine gets room
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const std::string errPath = folder_ + "/stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            ResetSignals();
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            ExecBatch({"--sweeps", "4000", "--starts", "2", "--jobs", jobs});
        }
        close(pipeEnds[1]);
        std::string got;
        size_t secondStartAt = std::string::npos;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((secondStartAt == std::string::npos || got.size() < secondStartAt + ReadPastFirstStart) &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{pipeEnds[0], POLLIN, 0};
            if (poll(&ready, 1, 100) != 1)
                continue;
            char buffer[512];
            const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
            if (secondStartAt == std::string::npos)
                secondStartAt = got.find("\n2,");
        }
        ASSERT_NE(secondStartAt, std::string::npos) << "Start 2's rows never came";
        // The reader stalls; the tool fills the pipe and blocks on it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kill(pid, SIGTERM);
        const auto signalled = std::chrono::steady_clock::now();
        Outcome o;
        WaitUntil(pid, signalled + std::chrono::seconds(static_cast<int>(EndWithinSeconds)), o);
        EXPECT_EQ(o.status, 128 + SIGTERM);
        // What is left in the pipe follows what was read: whole rows.
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        close(pipeEnds[0]);
        ExpectWholeRows(got);
        EXPECT_EQ(ReadFile(errPath), InterruptedMessage);
        unlink(errPath.c_str());
    }
}
}  // namespace
