// Starts in worker processes: the output of one job for any number of
// jobs, a failing or crashed worker, and ending signals that stop them all.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Any number of workers gives the rows, frames and snapshot of one, byte for
// byte: fewer workers than Starts, as many, more, and the default.
TEST_F(BatchToolTest, JobsGiveTheOutputOfOneJob)
{
    const std::vector<std::string> common = {"--starts", "5", "--sweeps", "6", "--every", "2", "--cell", "2",
                                             "--frame-every", "4"};
    auto run = [&](const std::vector<std::string>& jobs, const std::string& name) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--frames", folder_ + "/frames-" + name, "--snapshot",
                                           folder_ + "/" + name + ".png"});
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        return Run(arguments);
    };
    const Outcome one = run({"--jobs", "1"}, "one");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(Lines(one.out).size(), 1u + 5 * 4);   // the header, then passes 0, 2, 4 and 6 of 5 Starts
    const auto oneFrames = FilesOf(folder_ + "/frames-one");
    ASSERT_EQ(oneFrames.size(), 5u * 3);             // passes 0, 4 and 6
    const std::string oneSnapshot = ReadFile(folder_ + "/one.png");
    ASSERT_FALSE(oneSnapshot.empty());
    const std::vector<std::vector<std::string>> jobs = {{"--jobs", "2"}, {"--jobs", "3"}, {"--jobs=5"},
                                                        {"--jobs", "7"}, {"--jobs", "16"}, {}};
    for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string name = "run" + std::to_string(k);
        SCOPED_TRACE(jobs[k].empty() ? std::string("default jobs") : jobs[k].back());
        const Outcome o = run(jobs[k], name);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, one.out);
        EXPECT_TRUE(o.err.empty()) << o.err;
        EXPECT_EQ(ReadFile(folder_ + "/" + name + ".png"), oneSnapshot);
        EXPECT_TRUE(FilesOf(folder_ + "/frames-" + name) == oneFrames);
    }
}

// The summary combines the Starts' analyses whoever made them: each worker
// hands its Start's result back exactly, and the parent adds them in order.
TEST_F(BatchToolTest, JobsGiveTheSummaryOfOneJob)
{
    const std::vector<std::string> common = {"--summary", "--starts", "4", "--sweeps", "200", "--temperature",
                                             "3.0", "--start", "cold", "--discard", "20"};
    auto run = [&](const std::string& jobs) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--jobs", jobs, "--snapshot", folder_ + "/jobs-" + jobs + ".pbm"});
        return Run(arguments);
    };
    const Outcome one = run("1");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(Lines(one.out).size(), 1u + 8);   // the header and eight observables
    for (const char* jobs : {"2", "3", "4", "9"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const Outcome o = run(jobs);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, one.out);
        EXPECT_EQ(o.err, one.err);
        EXPECT_EQ(ReadFile(folder_ + "/jobs-" + std::string(jobs) + ".pbm"), ReadFile(folder_ + "/jobs-1.pbm"));
    }
}

// A frame that cannot be written in a worker fails the run with the reason
// and the Start; the rows out are whole and the beginning of the full run's.
// Whatever is in a frame's way before the run is refused then, so the way is
// blocked during the run: a folder named as Start 3's frame after 100
// sweeps, made while the tool is stopped at that Start's first frame (a try
// in which the frame came first is made again).
TEST_F(BatchToolTest, AFailingWorkerFailsTheRun)
{
    constexpr int Tries = 5;
    const std::string frames = folder_ + "/frames";
    const std::vector<std::string> arguments = {"--starts", "5", "--sweeps", "200", "--every", "10", "--frames",
                                                frames, "--frame-every", "100"};
    std::vector<std::string> full = arguments;
    full.insert(full.end(), {"--frames", folder_ + "/all"});
    full.erase(full.begin() + 6, full.begin() + 8);   // the first --frames
    const Outcome whole = Run(full);
    ASSERT_EQ(whole.status, 0) << whole.err;
    Outcome inOneProcess;
    const std::string blocked = frames + "/" + FrameName(3, 100);
    for (const char* jobs : {"1", "2", "5"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        Outcome o;
        bool blockedInTime = false;
        for (int attempt = 0; attempt < Tries && !blockedInTime; ++attempt) {
            ASSERT_EQ(std::system(("rm -rf '" + frames + "'").c_str()), 0);
            ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
            Launch launch;
            launch.arguments = arguments;
            launch.arguments.insert(launch.arguments.end(), {"--jobs", jobs});
            launch.pauseFolder = frames;
            launch.pauseAtName = FrameName(3, 0);
            launch.whilePaused = [&] { blockedInTime = mkdir(blocked.c_str(), 0755) == 0; };
            o = Run(launch);
        }
        ASSERT_TRUE(blockedInTime) << "Start 3 wrote the frame before it was blocked, in every try";
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(o.bySignal);
        EXPECT_NE(o.err.find("cannot write frame '" + blocked + "'"), std::string::npos) << o.err;
        // The same rows and the one message, whatever the jobs.
        if (std::string(jobs) == "1") {
            inOneProcess = o;
            EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        } else {
            EXPECT_EQ(o.err, inOneProcess.err);
            EXPECT_EQ(o.out, inOneProcess.out);
        }
        ExpectWholeRows(o.out);
        EXPECT_EQ(whole.out.rfind(o.out, 0), 0u) << o.out;
        EXPECT_LT(o.out.size(), whole.out.size());
        for (const std::string& name : EntriesOf(frames))
            EXPECT_EQ(name.rfind("start-", 0), 0u) << name;   // no temporary file left
    }
}

// The children of process pid, in the order it forked them (a zombie among
// them until it is waited for).
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;)
        children.push_back(child);
    return children;
}

// A worker that crashes fails the run, and the message names its Start as
// the user gave it: in a scan, the Start and its temperature, not its place
// among the scan's pieces. Both workers are killed: the message names the
// first in order, Start 3 (the first piece).
TEST_F(BatchToolTest, ACrashedWorkerIsNamedByItsStartAndTemperature)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;   // sweeps enough that no worker is done before it is killed
        const char* killed;                   // how the message names the first piece
    };
    const std::vector<Case> cases = {
        {"one temperature",
         {"--summary", "--first-start", "3", "--starts", "2", "--sweeps", "100000", "--jobs", "2"},
         "start 3"},
        {"a scan",
         {"--summary", "--temperature", "2.2,2.6", "--first-start", "3", "--starts", "1", "--sweeps", "100000",
          "--jobs", "2"},
         "start 3 at temperature 2.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> ended{false};
        std::atomic<bool> killed{false};
        // The test's only child is the tool; once it has forked both workers,
        // both are killed.
        std::thread killer([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!ended && !killed && std::chrono::steady_clock::now() < deadline) {
                for (const pid_t tool : ChildrenOf(getpid())) {
                    const std::vector<pid_t> workers = ChildrenOf(tool);
                    if (workers.size() == 2 && kill(workers[0], SIGKILL) == 0 && kill(workers[1], SIGKILL) == 0)
                        killed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const Outcome o = Run(c.arguments);
        ended = true;
        killer.join();
        ASSERT_TRUE(killed);
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(o.bySignal);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "ising-batch: " + std::string(c.killed) + " was killed by signal 9 (" + strsignal(SIGKILL) +
                             ")\n");
    }
}

// An ending signal stops every worker: whole rows in Start order, no snapshot
// and no temporary file, and the tool ends by the signal.
TEST_F(BatchToolTest, EndingSignalsStopTheWorkers)
{
    struct Case {
        int signal;
        const char* message;
    };
    const Case cases[] = {
        {SIGINT, InterruptedMessage},
        {SIGTERM, InterruptedMessage},
        {SIGHUP, InterruptedMessage},
        {SIGALRM, InterruptedMessage},
        {SIGUSR1, InterruptedMessage},
        {SIGXFSZ, "ising-batch: file size limit reached; rows so far are complete, no snapshot written\n"},
        {SIGPIPE, ""},
    };
    const std::string frames = folder_ + "/frames";
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        Launch launch;
        launch.arguments = {"--sweeps", "500000", "--starts", "6", "--jobs", "3", "--every", "3", "--snapshot",
                            folder_ + "/never.png", "--frames", frames, "--frame-every", "2", "--cell", "4"};
        launch.signal = c.signal;
        launch.signalAfter = 0.5;
        launch.signalAfterLines = 2;   // the header and Start 1's first row
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 128 + c.signal);
        EXPECT_TRUE(o.bySignal);
        EXPECT_EQ(o.err, c.message);
        EXPECT_LT(o.seconds, 30.0);
        ExpectWholeRows(o.out);
        const auto lines = Lines(o.out);
        ASSERT_GE(lines.size(), 2u);
        // Start 1 alone, pass 0, 3, 6 ...: the others wait their turn.
        for (size_t n = 1; n < lines.size(); ++n)
            EXPECT_EQ(lines[n].rfind("1," + std::to_string(3 * (n - 1)) + ",", 0), 0u) << lines[n];
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"frames"});
        const auto names = EntriesOf(frames);
        EXPECT_FALSE(names.empty());
        for (const std::string& name : names)
            EXPECT_EQ(name.rfind("start-", 0), 0u) << name;
        ASSERT_EQ(std::system(("rm -rf '" + frames + "'").c_str()), 0);
    }
}
// A process or descriptor limit that allows fewer workers than --jobs asks
// for (the default asks for one a processor) does not fail the run: it goes
// on with the workers that could be started, with the same bytes. Only
// where not one worker can be started does the run fail.
TEST_F(BatchToolTest, WorkersUpToALimitCarryTheRun)
{
    // Its own user, so that nothing else counts against its process limit.
    constexpr uid_t LimitedUser = 64321;
    const std::vector<std::string> arguments = {"--starts", "16", "--sweeps", "20", "--every", "5"};
    std::vector<std::string> oneJob = arguments;
    oneJob.insert(oneJob.end(), {"--jobs", "1"});
    const Outcome expected = Run(oneJob);
    ASSERT_EQ(expected.status, 0) << expected.err;
    // The limited user runs its own copy: the build folder may be closed to it.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    const std::string program = folder_ + "/ising-batch";
    WriteFile(program, ReadFile(ISING_BATCH_PATH));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    struct Case {
        const char* name;
        const char* jobs;
        int resource;   // RLIMIT_NOFILE or RLIMIT_NPROC
        rlim_t limit;
        bool ran;       // else: no worker could be started
    };
    const Case cases[] = {
        {"descriptors: 12 for 15 jobs", "15", RLIMIT_NOFILE, 12, true},
        {"processes: 4 for 8 jobs", "8", RLIMIT_NPROC, 4, true},
        {"processes: none for a worker", "2", RLIMIT_NPROC, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool processes = c.resource == RLIMIT_NPROC;
        if (processes && geteuid() != 0) {
            std::printf("skipped: %s needs root, to run as a user of its own (a process limit binds no root)\n", c.name);
            continue;
        }
#if defined(__SANITIZE_ADDRESS__)
        if (!c.ran) {
            std::printf("skipped: %s: LeakSanitizer's check at exit needs a process of its own\n", c.name);
            continue;
        }
#endif
        Launch launch;
        launch.program = program;
        launch.arguments = arguments;
        launch.arguments.insert(launch.arguments.end(), {"--jobs", c.jobs});
        launch.inChild = [&] {
            // The user first: a process limit set before would already count
            // this process against it at the change of user.
            if (processes && (setgroups(0, nullptr) != 0 || setgid(LimitedUser) != 0 || setuid(LimitedUser) != 0))
                _exit(126);
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(c.resource, &limit) != 0)
                _exit(125);
        };
        const Outcome o = Run(launch);
        if (c.ran) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            EXPECT_TRUE(o.out == expected.out) << "not the output of one job";
        } else {
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "ising-batch: cannot start a worker for start 1: Resource temporarily unavailable\n");
            EXPECT_EQ(o.out, std::string(Header) + "\n");
        }
    }
}

// A frame that meets the file size limit ends the run by SIGXFSZ (128 + 25)
// with its message, whether the frame was written in this process or in a
// worker.
TEST_F(BatchToolTest, FrameAtTheFileSizeLimitEndsTheRunTheSameForEveryJobs)
{
    constexpr rlim_t Limit = 1000;   // rows fit a while; no frame does
    for (const char* jobs : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const std::string frames = folder_ + "/frames";
        Launch launch;
        launch.arguments = {"--starts", "4", "--sweeps", "20", "--frames", frames, "--frame-every", "5",
                            "--jobs", jobs};
        launch.inChild = [] { SetFileSizeLimit(Limit); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 128 + SIGXFSZ);
        EXPECT_TRUE(o.bySignal);
        EXPECT_EQ(o.err, "ising-batch: file size limit reached; rows so far are complete, no snapshot written\n");
        ExpectWholeRows(o.out);
        for (const std::string& name : EntriesOf(frames))
            EXPECT_EQ(name.rfind("start-", 0), 0u) << "left behind: " << name;
        ASSERT_EQ(std::system(("rm -rf '" + frames + "'").c_str()), 0);
    }
}
}  // namespace
