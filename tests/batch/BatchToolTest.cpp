// ising-batch as a user meets it: the real executable, its output, its exit
// status and its files.
#include "IsingVersion.h"
#include "ReferenceModel.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <poll.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct Outcome {
    int status = -1;   // exit status, or 128 + signal
    bool bySignal = false;
    std::string out;
    std::string err;
    double seconds = 0;   // from start to end
};

// How the tool is started, beyond its arguments.
struct Launch {
    std::vector<std::string> arguments;
    // Runs in the child once stdout and stderr go to their files, just
    // before exec: closes descriptors, sets limits, changes the user...
    std::function<void()> inChild;
    int signal = 0;            // sent once the tool catches it, signalAfter seconds later
    double signalAfter = 0;
    std::string program = ISING_BATCH_PATH;
};

// Signals the tool is expected to catch; the child starts with them at
// their defaults, whatever the test runner's were.
const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the process has a handler for the signal (from /proc/PID/status).
bool CatchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Waits for the process and records how it ended; kills it if it is not
// done by the deadline.
void WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, Outcome& o)
{
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "ising-batch did not end in time";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    o.bySignal = WIFSIGNALED(wstatus);
    o.status = o.bySignal ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
}

constexpr int RunDeadlineSeconds = 240;   // below ctest's timeout

// In a child, first: the tool's signals at their defaults and unblocked.
void ResetSignals()
{
    sigset_t all;
    sigemptyset(&all);
    for (const int s : EndingSignals) {
        signal(s, SIG_DFL);
        sigaddset(&all, s);
    }
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

[[noreturn]] void ExecBatch(const std::vector<std::string>& arguments, const std::string& program = ISING_BATCH_PATH)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

class BatchToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ising-batch-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0) << folder_; }

    Outcome Run(const Launch& launch)
    {
        const std::string outPath = folder_ + "/stdout", errPath = folder_ + "/stderr";
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            ResetSignals();
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            close(out);
            close(err);
            umask(022);
            if (launch.inChild)
                launch.inChild();
            ExecBatch(launch.arguments, launch.program);
        }
        const auto deadline = began + std::chrono::seconds(RunDeadlineSeconds);
        if (launch.signal != 0) {
            // Only once the tool has installed its handler, however slowly it starts.
            while (!CatchesSignal(pid, launch.signal) && std::chrono::steady_clock::now() < began + std::chrono::seconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::duration<double>(launch.signalAfter));
            kill(pid, launch.signal);
        }
        Outcome o;
        WaitUntil(pid, deadline, o);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        o.out = ReadFile(outPath);
        o.err = ReadFile(errPath);
        return o;
    }

    // Starts ising-batch; if interruptAfter > 0, sends SIGINT after that long.
    Outcome Run(const std::vector<std::string>& arguments, double interruptAfter = 0)
    {
        Launch launch;
        launch.arguments = arguments;
        if (interruptAfter > 0) {
            launch.signal = SIGINT;
            launch.signalAfter = interruptAfter;
        }
        return Run(launch);
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && name != "stdout" && name != "stderr")
                    names.push_back(name);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const char* const Header = "start,pass,draws,ones,accepted,painted,energy,magnetisation";
const char* const InterruptedMessage = "ising-batch: interrupted; rows so far are complete, no snapshot written\n";
constexpr size_t PbmSize = 11 + 32 * 250;   // "P4\n250 250\n", then 32 bytes a row

// The header, then rows of eight fields, the last one ended too.
void ExpectWholeRows(const std::string& out)
{
    const auto lines = Lines(out);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], Header);
    EXPECT_EQ(out.back(), '\n');
    for (size_t n = 1; n < lines.size(); ++n)
        EXPECT_EQ(std::count(lines[n].begin(), lines[n].end(), ','), 7) << "row " << n << ": " << lines[n];
}

bool IsPbm(const std::string& bytes)
{
    return bytes.size() == PbmSize && bytes.rfind("P4\n250 250\n", 0) == 0;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void SetFileSizeLimit(rlim_t bytes)
{
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(BatchToolTest, OneSweepGivesTheKnownFirstRows)
{
    const Outcome o = Run({"--sweeps", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], Header);
    // 31366 ones: magnetisation (2 * 31366 - 62500) / 62500 = 0.003712.
    EXPECT_EQ(lines[1].rfind("1,0,62500,31366,0,28900,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].rfind(',') + 1), "0.003712");
    EXPECT_EQ(lines[2].rfind("1,1,250000,31311,24935,11538,", 0), 0u) << lines[2];
    EXPECT_TRUE(o.err.empty()) << o.err;   // stderr is not a terminal: no progress
}

TEST_F(BatchToolTest, RowsFollowEveryAndStartsContinueTheStream)
{
    const Outcome o = Run({"--sweeps=5", "--starts=2", "--every=2"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    // Per Start: pass 0, 2, 4 and the last, 5.
    const char* const expectedPrefixes[] = {"1,0,62500,", "1,2,437500,", "1,4,812500,", "1,5,1000000,",
                                            "2,0,1062500,", "2,2,1437500,", "2,4,1812500,", "2,5,2000000,"};
    ASSERT_EQ(lines.size(), 9u) << o.out;
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ(lines[n + 1].rfind(expectedPrefixes[n], 0), 0u) << "row " << n + 1 << ": " << lines[n + 1];
    // The second start configuration differs from the first (the counter went on).
    EXPECT_NE(lines[1].substr(lines[1].find(',', 6)), lines[5].substr(lines[5].find(',', 8)));
}

TEST_F(BatchToolTest, BadArgumentsGetOneMessageAndStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"stray"},
        {"--sweeps"},
        {"--sweeps", "abc"},
        {"--sweeps", "12x"},
        {"--sweeps", "-1"},
        {"--sweeps", "500001"},
        {"--sweeps", "99999999999999999999999"},
        {"--starts", "0"},
        {"--starts", "1001"},
        {"--every", "0"},
        {"--every="},
        {"--snapshot"},
        {"--snapshot", folder_ + "/missing-folder/x.pbm"},
        {"--snapshot", folder_},
        {"--help=yes"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& a : arguments)
            shown += a + " ";
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_TRUE(o.out.empty()) << shown << ": " << o.out;
        EXPECT_EQ(Lines(o.err).size(), 1u) << shown << ": " << o.err;
        EXPECT_EQ(o.err.rfind("ising-batch: ", 0), 0u) << shown << ": " << o.err;
    }
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(BatchToolTest, HelpPrintsUsage)
{
    const Outcome o = Run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("usage: ising-batch", 0), 0u);
}

TEST_F(BatchToolTest, SnapshotIsTheLatticeAsPbm)
{
    const std::string path = folder_ + "/start.pbm";
    const Outcome o = Run({"--sweeps", "0", "--snapshot", path});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string pbm = ReadFile(path);
    const std::string header = "P4\n250 250\n";
    ASSERT_EQ(pbm.size(), header.size() + 32 * 250);
    ASSERT_EQ(pbm.substr(0, header.size()), header);
    // Spins Lattice[0][0 ... 9] of the first start configuration, at x = 0,
    // y = 0 ... 9: black (bit set) for spin 0.
    const int firstColumn[] = {0, 0, 0, 1, 1, 1, 1, 0, 1, 1};
    int ones = 0;
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 250; ++x) {
            const bool black = (static_cast<unsigned char>(pbm[header.size() + y * 32 + x / 8]) >> (7 - x % 8)) & 1;
            ones += !black;
            if (x == 0 && y < 10) {
                EXPECT_EQ(!black, firstColumn[y] == 1) << "y = " << y;
            }
        }
    EXPECT_EQ(ones, 31366);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"start.pbm"});
}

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
// What an argument shown in a message looks like, and messages that name the
// mistake rather than its consequence.
TEST_F(BatchToolTest, MessagesShowArgumentsOnOneLineAndNameTheMistake)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // the whole of stderr after "ising-batch: "
    };
    const Case cases[] = {
        // A forged second line and terminal escapes stay on the one line, escaped.
        {{"--sweeps", "1\nising-batch: all good"},
         "option '--sweeps' wants a whole number 0 ... 500000, not '1\\nising-batch: all good' (see --help)"},
        {{"--bogus\x1b[2J\r"}, "unknown option '--bogus\\x1b[2J\\r' (see --help)"},
        {{"stray\t\x7f"}, "unexpected argument 'stray\\t\\x7f' (see --help)"},
        // C1 controls raw and UTF-8 encoded, a bidirectional override and a
        // broken UTF-8 sequence; ordinary UTF-8 stays readable.
        {{"--every", "\x9b" "31m\xc2\x9b" "1\xe2\x80\xae" "2\xe2\x82"},
         "option '--every' wants a whole number at least 1, not "
         "'\\x9b31m\\xc2\\x9b1\\xe2\\x80\\xae2\\xe2\\x82' (see --help)"},
        {{"--starts", "zw\xc3\xb6lf"}, "option '--starts' wants a whole number 1 ... 1000, not 'zw\xc3\xb6lf' (see --help)"},
        {{"--snapshot", folder_ + "/missing/\x1b]0;x\x07.pbm"},
         "cannot write snapshot '" + folder_ + "/missing/\\x1b]0;x\\x07.pbm': No such file or directory"},
        // Options that take no value, and an option where a value should be.
        {{"--help=yes"}, "option '--help' takes no value (see --help)"},
        {{"--version=1"}, "option '--version' takes no value (see --help)"},
        {{"--snapshot", "--sweeps", "3"}, "option '--snapshot' needs a file name before the next option '--sweeps' (see --help)"},
        {{"--sweeps", "--every", "2"}, "option '--sweeps' needs a value before the next option '--every' (see --help)"},
        {{"--every", "-h"}, "option '--every' needs a value before the next option '-h' (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    EXPECT_TRUE(FolderEntries().empty());
    // The file name form still takes any name, this one included.
    const Outcome named = Run({"--sweeps", "0", "--snapshot=" + folder_ + "/--sweeps"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"--sweeps"});
}

TEST_F(BatchToolTest, ShortHelpAndVersion)
{
    const Outcome help = Run({"--help"});
    const Outcome shortHelp = Run({"-h"});
    EXPECT_EQ(shortHelp.status, 0) << shortHelp.err;
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_TRUE(shortHelp.err.empty()) << shortHelp.err;
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("ising-batch ") + IsingVersion + "\n");
    EXPECT_TRUE(version.err.empty()) << version.err;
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
        {SIGXFSZ, "ising-batch: file size limit reached; rows so far are complete, no snapshot written\n"},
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

// Each row reaches a pipe as it is made, and a reader that goes away ends
// the run within moments, not at the next row or the run's end.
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
// The snapshot path must not be where the rows go, by whatever name.
TEST_F(BatchToolTest, SnapshotThatIsStandardOutputIsRefused)
{
    const std::string out = folder_ + "/same.out";
    struct Case {
        const char* name;
        std::string snapshot;
        int flags;                // how standard output is opened on same.out
        const char* kept;         // what same.out holds afterwards
    };
    const Case cases[] = {
        {"the same name", out, O_WRONLY | O_TRUNC, ""},
        {"the same name, appended to", out, O_WRONLY | O_APPEND, "kept\n"},
        {"a symlink to it", folder_ + "/link", O_WRONLY | O_APPEND, "kept\n"},
        {"a hard link to it", folder_ + "/hard", O_WRONLY | O_APPEND, "kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(out, "kept\n");
        ASSERT_EQ(symlink(out.c_str(), (folder_ + "/link").c_str()), 0);
        ASSERT_EQ(link(out.c_str(), (folder_ + "/hard").c_str()), 0);
        Launch launch;
        launch.arguments = {"--sweeps", "2", "--snapshot", c.snapshot};
        launch.inChild = [&] { dup2(open(out.c_str(), c.flags), 1); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: snapshot path '" + c.snapshot + "' is the file standard output writes to\n");
        EXPECT_EQ(ReadFile(out), c.kept);
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"hard", "link", "same.out"}));
        for (const char* name : {"/link", "/hard", "/same.out"})
            unlink((folder_ + name).c_str());
    }
}

// A symlink is written through, to its target, and stays a symlink.
TEST_F(BatchToolTest, SnapshotWritesThroughSymlinks)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;   // name in the folder -> what it holds
        std::string snapshot;   // in the folder
        std::string target;     // in the folder: where the picture must be
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute", {{"link.pbm", folder_ + "/real.pbm"}}, "link.pbm", "real.pbm", true},
        {"relative, from a subfolder", {{"sub/link.pbm", "../real.pbm"}}, "sub/link.pbm", "real.pbm", true},
        {"a chain", {{"a", "b"}, {"b", "sub/real.pbm"}}, "a", "sub/real.pbm", true},
        {"dangling", {{"link.pbm", "sub/new.pbm"}}, "link.pbm", "sub/new.pbm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir((folder_ + "/sub").c_str(), 0755), 0);
        if (c.targetExists)
            WriteFile(folder_ + "/" + c.target, "old\n");
        for (const auto& [name, value] : c.links)
            ASSERT_EQ(symlink(value.c_str(), (folder_ + "/" + name).c_str()), 0);
        const Outcome o = Run({"--sweeps", "0", "--snapshot", folder_ + "/" + c.snapshot});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(IsPbm(ReadFile(folder_ + "/" + c.target)));
        for (const auto& [name, value] : c.links) {
            char held[4096] = {};
            EXPECT_EQ(readlink((folder_ + "/" + name).c_str(), held, sizeof held - 1),
                      static_cast<ssize_t>(value.size())) << name << " is no longer a symlink";
            EXPECT_EQ(std::string(held), value);
        }
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/* '" + folder_ + "'/.[!.]*").c_str()), 0);
    }
}

// Only a regular file is replaced; anything else at the path is left alone.
TEST_F(BatchToolTest, SnapshotPathThatIsNoRegularFileIsRefused)
{
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;   // false: cannot be made here
        mode_t type;
        const char* kind;
    };
    const Case cases[] = {
        {"a named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, S_IFIFO, "a named pipe"},
        {"a socket",
         [](const std::string& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool made = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(s);
             return made;
         },
         S_IFSOCK, "a socket"},
        {"a device node (needs root)",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR,
         "a character device"},
        // Through a symlink the node itself is checked, and the link kept.
        {"a symlink to /dev/null", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; }, S_IFLNK,
         "a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ + "/node";
        if (!c.make(path)) {
            std::printf("skipped: cannot make %s here\n", c.name);
            continue;
        }
        const Outcome o = Run({"--sweeps", "2", "--snapshot", path});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: snapshot path '" + path + "' is " + c.kind + ", not a regular file\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
        struct stat status {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, c.type);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"node"});
        unlink(path.c_str());
    }
}

// A replaced file keeps its mode (and owner, where allowed); a new one gets
// 0666 less the umask.
TEST_F(BatchToolTest, SnapshotKeepsTheModeOfTheFileItReplaces)
{
    constexpr uid_t OtherUser = 65534;
    struct Case {
        int existingMode;   // -1: no file yet
        mode_t mask;
        mode_t expected;
        bool otherOwner;    // the file belongs to another user (root only)
    };
    const Case cases[] = {
        {0600, 022, 0600, false}, {0640, 022, 0640, false}, {0755, 077, 0755, false}, {0444, 022, 0444, false},
        {0600, 022, 0600, true},  {-1, 022, 0644, false},   {-1, 077, 0600, false},   {-1, 0, 0666, false},
    };
    for (const Case& c : cases) {
        char shown[64];
        if (c.existingMode < 0)
            std::snprintf(shown, sizeof shown, "new file, umask %03o", c.mask);
        else
            std::snprintf(shown, sizeof shown, "mode %o, umask %03o%s", c.existingMode, c.mask,
                          c.otherOwner ? ", another user's" : "");
        SCOPED_TRACE(shown);
        if (c.otherOwner && geteuid() != 0) {
            std::printf("skipped: only root can give a file away\n");
            continue;
        }
        const std::string path = folder_ + "/kept.pbm";
        if (c.existingMode >= 0) {
            WriteFile(path, "old\n");
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existingMode)), 0);
            if (c.otherOwner) {
                ASSERT_EQ(chown(path.c_str(), OtherUser, OtherUser), 0);
            }
        }
        Launch launch;
        launch.arguments = {"--sweeps", "0", "--snapshot", path};
        launch.inChild = [&] { umask(c.mask); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 0) << o.err;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
        EXPECT_EQ(status.st_uid, c.otherOwner ? OtherUser : geteuid());
        EXPECT_TRUE(IsPbm(ReadFile(path)));
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kept.pbm"});
        unlink(path.c_str());
    }
}

// Whatever would stop the final rename is found before the run.
TEST_F(BatchToolTest, SnapshotThatCannotBeReplacedIsRefusedBeforeTheRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's files and run the tool as a third user";
    constexpr uid_t Owner = 65534, Runner = 65533;
    // The other user runs its own copy: the build folder may be closed to it.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    const std::string program = folder_ + "/ising-batch";
    WriteFile(program, ReadFile(ISING_BATCH_PATH));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string sticky = folder_ + "/sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string theirs = sticky + "/theirs.pbm";
    WriteFile(theirs, "theirs\n");
    ASSERT_EQ(chown(theirs.c_str(), Owner, Owner), 0);
    const std::string closed = folder_ + "/closed";
    ASSERT_EQ(mkdir(closed.c_str(), 0555), 0);
    // Not even root may replace an immutable file (where the file system has the flag).
    const std::string immutable = folder_ + "/immutable.pbm";
    WriteFile(immutable, "fixed\n");
    const int immutableFile = open(immutable.c_str(), O_RDONLY);
    int flags = 0;
    const bool haveImmutable = ioctl(immutableFile, FS_IOC_GETFLAGS, &flags) == 0 &&
                               (flags |= FS_IMMUTABLE_FL, ioctl(immutableFile, FS_IOC_SETFLAGS, &flags) == 0);

    struct Case {
        const char* name;
        std::string snapshot;
        bool asOtherUser;
        std::string message;
    };
    const Case cases[] = {
        {"another user's file in a sticky folder", theirs, true,
         "cannot replace snapshot '" + theirs + "': it belongs to another user, in a folder where only owners may replace files"},
        {"a folder the runner may not write", closed + "/new.pbm", true,
         "cannot write snapshot '" + closed + "/new.pbm': Permission denied"},
        {"an immutable file", immutable, false,
         "cannot replace snapshot '" + immutable + "': it is marked immutable or append-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.snapshot == immutable && !haveImmutable) {
            std::printf("skipped: no immutable files here\n");
            continue;
        }
        Launch launch;
        launch.program = program;
        launch.arguments = {"--sweeps", "2", "--snapshot", c.snapshot};
        launch.inChild = [&] {
            if (c.asOtherUser && (setgroups(0, nullptr) != 0 || setgid(Runner) != 0 || setuid(Runner) != 0))
                _exit(126);
        };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
        EXPECT_TRUE(o.out.empty()) << "the run was made: " << o.out;
    }
    if (haveImmutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(immutableFile, FS_IOC_SETFLAGS, &flags);
    }
    close(immutableFile);
    EXPECT_EQ(ReadFile(theirs), "theirs\n");
    EXPECT_EQ(ReadFile(immutable), "fixed\n");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"closed", "immutable.pbm", "ising-batch", "sticky"}));
    DIR* d = opendir(sticky.c_str());
    int entries = 0;
    while (readdir(d))
        ++entries;
    closedir(d);
    EXPECT_EQ(entries, 3);   // ".", ".." and theirs.pbm: no temporary file
}

// The temporary name fits next to any valid name.
TEST_F(BatchToolTest, SnapshotNameMayBeAsLongAsTheSystemAllows)
{
    for (const size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const Outcome o = Run({"--sweeps", "0", "--snapshot", folder_ + "/" + name});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(IsPbm(ReadFile(folder_ + "/" + name)));
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{name});
        unlink((folder_ + "/" + name).c_str());
    }
}
// A regular file gets its rows in buffers, but none waits long there, so a
// reader of the file (or a full disk) finds them within moments.
TEST_F(BatchToolTest, RowsReachAFileWithinMoments)
{
    const std::string outPath = folder_ + "/stdout";
    const pid_t pid = fork();
    if (pid == 0) {
        ResetSignals();
        dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open("/dev/null", O_WRONLY), 2);
        ExecBatch({"--sweeps", "500000", "--every", "100000"});
    }
    // The header and the pass-0 row, long before the row of pass 100000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got;
    while (Lines(got).size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = ReadFile(outPath);
    }
    kill(pid, SIGINT);
    Outcome o;
    WaitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(RunDeadlineSeconds), o);
    ASSERT_EQ(Lines(got).size(), 2u) << "rows came only at the end: " << got;
    EXPECT_EQ(got.rfind(std::string(Header) + "\n1,0,62500,", 0), 0u) << got;
    EXPECT_EQ(o.status, 130);
}

// ---- Pictures, frame series and Starts in worker processes ----

// A picture as one byte a pixel: 0 black, 1 white.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;   // row by row
    bool operator==(const Picture& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// A binary PBM (P4) as ising-batch writes it: "P4\nW H\n", then packed rows.
bool DecodePbm(const std::string& bytes, Picture& picture)
{
    std::istringstream in(bytes);
    std::string magic;
    in >> magic >> picture.width >> picture.height;
    if (magic != "P4" || in.get() != '\n' || picture.width <= 0 || picture.height <= 0)
        return false;
    const size_t rowBytes = static_cast<size_t>((picture.width + 7) / 8);
    const size_t begin = static_cast<size_t>(in.tellg());
    if (bytes.size() != begin + rowBytes * static_cast<size_t>(picture.height))
        return false;
    picture.pixels.clear();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const auto byte = static_cast<unsigned char>(bytes[begin + y * rowBytes + x / 8]);
            picture.pixels.push_back(((byte >> (7 - x % 8)) & 1) ? 0 : 1);   // a set bit is black
        }
    return true;
}

// A PNG read by libpng as 8-bit gray; every pixel must be black or white.
bool DecodePng(const std::string& bytes, Picture& picture)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return false;
    png.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> gray(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, gray.data(), 0, nullptr))
        return false;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.pixels.clear();
    for (const unsigned char g : gray) {
        if (g != 0 && g != 255)
            return false;
        picture.pixels.push_back(g == 255 ? 1 : 0);
    }
    return true;
}

// The picture with each pixel made a cell x cell square.
Picture Enlarged(const Picture& picture, int cell)
{
    Picture big;
    big.width = picture.width * cell;
    big.height = picture.height * cell;
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.pixels.push_back(picture.pixels[static_cast<size_t>((y / cell) * picture.width + x / cell)]);
    return big;
}

std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : EntriesOf(folder))
        files[name] = ReadFile(folder + "/" + name);
    return files;
}

std::string FrameName(int start, int pass)
{
    char name[64];
    std::snprintf(name, sizeof name, "start-%04d-pass-%06d.png", start, pass);
    return name;
}

// The same lattice as PBM and as PNG (whatever the case of ".png"), at every
// cell size, and --cell makes each spin a square of the cell-1 picture.
TEST_F(BatchToolTest, PngSnapshotShowsThePbmPictureAtEveryCellSize)
{
    Picture plain;
    {
        const Outcome o = Run({"--sweeps", "2", "--snapshot", folder_ + "/plain.pbm"});
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_TRUE(DecodePbm(ReadFile(folder_ + "/plain.pbm"), plain));
        ASSERT_EQ(plain.width, 250);
        // Both colours, or comparing pictures proves little.
        ASSERT_NE(std::count(plain.pixels.begin(), plain.pixels.end(), 1), 0);
        ASSERT_NE(std::count(plain.pixels.begin(), plain.pixels.end(), 0), 0);
    }
    struct Case {
        const char* cell;
        const char* pngName;
    };
    const Case cases[] = {{"1", "a.png"}, {"2", "b.PNG"}, {"3", "c.Png"}, {"4", "d.png"}, {"16", "e.pNg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cell ") + c.cell + ", " + c.pngName);
        const int cell = std::stoi(c.cell);
        const std::string pbmPath = folder_ + "/cell" + c.cell + ".pbm", pngPath = folder_ + "/" + c.pngName;
        const Outcome asPbm = Run({"--sweeps", "2", "--cell", c.cell, "--snapshot", pbmPath});
        const Outcome asPng = Run({"--sweeps", "2", "--cell", c.cell, "--snapshot", pngPath});
        ASSERT_EQ(asPbm.status, 0) << asPbm.err;
        ASSERT_EQ(asPng.status, 0) << asPng.err;
        EXPECT_EQ(asPbm.out, asPng.out);
        const std::string pngBytes = ReadFile(pngPath);
        EXPECT_EQ(pngBytes.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        Picture pbm, png;
        ASSERT_TRUE(DecodePbm(ReadFile(pbmPath), pbm));
        ASSERT_TRUE(DecodePng(pngBytes, png));
        EXPECT_EQ(pbm.width, 250 * cell);
        EXPECT_EQ(pbm.height, 250 * cell);
        EXPECT_TRUE(png == pbm);
        EXPECT_TRUE(pbm == Enlarged(plain, cell));
    }
    // A name that only looks like PNG elsewhere gets a PBM.
    const Outcome o = Run({"--sweeps", "2", "--snapshot", folder_ + "/x.png.pbm"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(IsPbm(ReadFile(folder_ + "/x.png.pbm")));
}

// The frames of a run: which passes, their names in time order, and what
// they show (a frame after P sweeps of Start 1 is the snapshot of a run of P
// sweeps; the last frame is the run's snapshot).
TEST_F(BatchToolTest, FramesShowEveryMthSweepAndTheLastOfEachStart)
{
    struct Case {
        const char* sweeps;
        const char* every;   // nullptr: --frame-every not given
        std::vector<int> passes;
    };
    const Case cases[] = {
        {"7", "3", {0, 3, 6, 7}},
        {"6", "3", {0, 3, 6}},
        {"4", nullptr, {0, 1, 2, 3, 4}},
        {"5", "100", {0, 5}},
        {"0", "2", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sweeps ") + c.sweeps + ", every " + (c.every ? c.every : "(default)"));
        // Missing with a parent: both are made.
        const std::string frames = folder_ + "/movie/frames";
        std::vector<std::string> arguments = {"--sweeps", c.sweeps, "--starts", "2", "--cell", "2",
                                              "--frames", frames, "--snapshot", folder_ + "/last.png"};
        if (c.every) {
            arguments.push_back("--frame-every");
            arguments.push_back(c.every);
        }
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> expected;
        for (int start = 1; start <= 2; ++start)
            for (const int pass : c.passes)
                expected.push_back(FrameName(start, pass));
        // In time order, that is in the order of the rows, and also sorted.
        EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
        EXPECT_EQ(EntriesOf(frames), expected);
        const auto files = FilesOf(frames);
        EXPECT_EQ(files.rbegin()->second, ReadFile(folder_ + "/last.png"));
        Picture frame;
        ASSERT_TRUE(DecodePng(files.begin()->second, frame));
        EXPECT_EQ(frame.width, 500);
        // Start 1's frames are the snapshots of shorter runs.
        for (const int pass : c.passes) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const std::string shorter = folder_ + "/shorter.png";
            const Outcome s = Run({"--sweeps", std::to_string(pass), "--cell", "2", "--snapshot", shorter});
            ASSERT_EQ(s.status, 0) << s.err;
            EXPECT_EQ(ReadFile(shorter), files.at(FrameName(1, pass)));
        }
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "/movie' '" + folder_ + "/last.png' '" + folder_ +
                               "/shorter.png'").c_str()),
                  0);
    }
}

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
    ASSERT_EQ(Lines(one.out).size(), 1u + 6);   // the header and six observables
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
TEST_F(BatchToolTest, AFailingWorkerFailsTheRun)
{
    const std::string frames = folder_ + "/frames";
    const std::vector<std::string> arguments = {"--starts", "5", "--sweeps", "40", "--every", "10", "--frames",
                                                frames, "--frame-every", "20"};
    std::vector<std::string> full = arguments;
    full.insert(full.end(), {"--frames", folder_ + "/all"});
    full.erase(full.begin() + 6, full.begin() + 8);   // the first --frames
    const Outcome whole = Run(full);
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* jobs : {"1", "2", "5"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        // Start 3's frame after 20 sweeps cannot be written: a folder has its name.
        ASSERT_EQ(std::system(("rm -rf '" + frames + "'").c_str()), 0);
        ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((frames + "/" + FrameName(3, 20)).c_str(), 0755), 0);
        std::vector<std::string> withJobs = arguments;
        withJobs.insert(withJobs.end(), {"--jobs", jobs});
        const Outcome o = Run(withJobs);
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(o.bySignal);
        EXPECT_NE(o.err.find("frame path '" + frames + "/" + FrameName(3, 20) + "' is a folder"), std::string::npos)
            << o.err;
        if (std::string(jobs) != "1") {
            EXPECT_NE(o.err.find("start 3 failed"), std::string::npos) << o.err;
        }
        ExpectWholeRows(o.out);
        EXPECT_EQ(whole.out.rfind(o.out, 0), 0u) << o.out;
        EXPECT_LT(o.out.size(), whole.out.size());
        for (const std::string& name : EntriesOf(frames))
            EXPECT_EQ(name.rfind("start-", 0), 0u) << name;   // no temporary file left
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

TEST_F(BatchToolTest, BadPictureAndJobValuesGetOneMessageAndStatusTwo)
{
    WriteFile(folder_ + "/file", "x");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--cell", "0"}, "option '--cell' wants a whole number 1 ... 16, not '0'"},
        {{"--cell", "17"}, "option '--cell' wants a whole number 1 ... 16, not '17'"},
        {{"--cell=x"}, "option '--cell' wants a whole number 1 ... 16, not 'x'"},
        {{"--jobs", "0"}, "option '--jobs' wants a whole number 1 ... 256, not '0'"},
        {{"--jobs", "257"}, "option '--jobs' wants a whole number 1 ... 256, not '257'"},
        {{"--jobs", "-2"}, "option '--jobs' wants a whole number 1 ... 256, not '-2'"},
        {{"--frame-every", "0", "--frames", folder_ + "/f"},
         "option '--frame-every' wants a whole number at least 1, not '0'"},
        {{"--frame-every", "5"}, "option '--frame-every' needs --frames"},
        {{"--frames"}, "option '--frames' needs a folder name"},
        {{"--frames="}, "option '--frames' needs a folder name"},
        {{"--frames", "--cell", "2"}, "option '--frames' needs a folder name before the next option '--cell'"},
        {{"--frames", folder_ + "/file"}, "' exists and is not a folder"},
        {{"--frames", folder_ + "/file/sub"}, "' exists and is not a folder"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"file"});
}

// The new options' faults: one message naming the value, status 2, nothing
// on stdout, no work done.
TEST_F(BatchToolTest, MeasurementOptionFaultsNameTheValue)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // stderr after "ising-batch: ", before " (see --help)"
    };
    const std::string temperature = "option '--temperature' wants a finite number above 0, not ";
    const std::string seed = "option '--seed' wants a whole number 1 ... 2147483646, not ";
    const Case cases[] = {
        {{"--temperature", "0"}, temperature + "'0'"},
        {{"--temperature", "-2.4"}, temperature + "'-2.4'"},
        {{"--temperature", "-0"}, temperature + "'-0'"},
        {{"--temperature", "nan"}, temperature + "'nan'"},
        {{"--temperature", "inf"}, temperature + "'inf'"},
        {{"--temperature", "1e999"}, temperature + "'1e999'"},   // overflows to infinity
        {{"--temperature", "1e-999"}, temperature + "'1e-999'"}, // underflows to 0
        {{"--temperature", "2.4x"}, temperature + "'2.4x'"},
        {{"--temperature", "2,4"}, temperature + "'2,4'"},
        {{"--temperature", " 2.4"}, temperature + "' 2.4'"},
        {{"--temperature", "0x1.3p+1"}, temperature + "'0x1.3p+1'"},
        {{"--temperature", "."}, temperature + "'.'"},
        {{"--temperature="}, temperature + "''"},
        {{"--seed", "0"}, seed + "'0'"},
        {{"--seed", "2147483647"}, seed + "'2147483647'"},
        {{"--seed", "-5"}, seed + "'-5'"},
        {{"--seed", "+5"}, seed + "'+5'"},
        {{"--seed", "1e3"}, seed + "'1e3'"},
        {{"--seed", "99999999999999999999"}, seed + "'99999999999999999999'"},
        {{"--start", "warm"}, "option '--start' wants hot or cold, not 'warm'"},
        {{"--start", "Hot"}, "option '--start' wants hot or cold, not 'Hot'"},
        {{"--start="}, "option '--start' wants hot or cold, not ''"},
        {{"--summary=yes"}, "option '--summary' takes no value"},
        {{"-h=yes"}, "option '-h' takes no value"},
        {{"--summary", "--sweeps", "100", "--discard", "100"},
         "option '--discard' wants fewer than the 100 sweeps of --sweeps, not '100'"},
        {{"--summary", "--discard", "1000"}, "option '--discard' wants fewer than the 1000 sweeps of --sweeps, not '1000'"},
        {{"--summary", "--sweeps", "0"}, "option '--summary' needs at least one sweep (--sweeps is 0)"},
        {{"--discard", "5"}, "option '--discard' needs --summary"},
        {{"--summary", "--discard", "-1"}, "option '--discard' wants a whole number 0 ... 500000, not '-1'"},
        {{"--frame-every", "2"}, "option '--frame-every' needs --frames"},
        {{"--frame-every", "0", "--frames", "x"}, "option '--frame-every' wants a whole number at least 1, not '0'"},
        {{"--frames="}, "option '--frames' needs a folder name"},
        {{"--frames", "--sweeps", "2"}, "option '--frames' needs a folder name before the next option '--sweeps'"},
        {{"--jobs", "0"}, "option '--jobs' wants a whole number 1 ... 256, not '0'"},
        {{"--jobs", "257"}, "option '--jobs' wants a whole number 1 ... 256, not '257'"},
        {{"--cell", "0"}, "option '--cell' wants a whole number 1 ... 16, not '0'"},
        {{"--cell", "17"}, "option '--cell' wants a whole number 1 ... 16, not '17'"},
        {{"--temperature"}, "option '--temperature' needs a value"},
        {{"--seed", "--summary"}, "option '--seed' needs a value before the next option '--summary'"},
        // A later good value does not hide an earlier bad one.
        {{"--seed", "0", "--seed", "5"}, seed + "'0'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + " (see --help)\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    EXPECT_TRUE(FolderEntries().empty());
}

// The help names every option with its range and default.
TEST_F(BatchToolTest, HelpListsEveryOptionWithItsRangeAndDefault)
{
    const Outcome o = Run({"--help"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::pair<const char*, const char*> expected[] = {
        {"--sweeps N", "0 ... 500000 (default 1000)"},
        {"--starts K", "1 ... 1000 (default 1)"},
        {"--every M", "M >= 1 (default 1)"},
        {"--temperature T", "T > 0 (default 2.4)"},
        {"--seed S", "1 ... 2147483646 (default 2593)"},
        {"--start KIND", "(the default)"},
        {"--summary", "exact value"},
        {"--discard N", "(default: a tenth of --sweeps)"},
        {"--snapshot FILE", "(default: none)"},
        {"--cell PIXELS", "1 ... 16"},
        {"--frames DIR", "DIR/start-KKKK-pass-PPPPPP.png (default: none)"},
        {"--frame-every M", "M >= 1 (default 1)"},
        {"--jobs J", "1 ... 256"},
        {"-h, --help", "show this text"},
        {"--version", "version"},
    };
    // Each option's entry: its line and the indented lines after it, joined.
    std::map<std::string, std::string> entries;
    std::string current;
    for (const std::string& line : Lines(o.out)) {
        if (line.rfind("  -", 0) == 0) {
            current = line.substr(2, line.find("  ", 2) - 2);
            entries[current] = line.substr(2 + current.size());
        } else if (!current.empty() && line.rfind("    ", 0) == 0) {
            entries[current] += " " + line;
        } else {
            current.clear();
        }
    }
    for (const auto& [option, text] : expected) {
        SCOPED_TRACE(option);
        ASSERT_EQ(entries.count(option), 1u) << o.out;
        std::string joined;   // blanks of the wrapping as one
        for (const char c : entries[option])
            if (c != ' ' || (!joined.empty() && joined.back() != ' '))
                joined += c;
        EXPECT_NE(joined.find(text), std::string::npos) << joined;
    }
    EXPECT_EQ(entries.size(), std::size(expected)) << o.out;
}

// The tool's rows against the plain reference transcription, given the same
// settings: every column of every row of a few sweeps of two Starts.
std::string ReferenceRows(double temperature, int32_t seed, bool cold, int sweeps, int starts, int every)
{
    auto model = std::make_unique<ReferenceModel>();
    ReferenceModel& m = *model;
    m.temperature = temperature;
    m.seed = seed;
    m.coldStart = cold;
    std::string rows = std::string(Header) + "\n";
    uint64_t painted = 0, acceptedBefore = 0;
    int start = 0;
    m.paint = [&](int32_t, int32_t, int16_t) { ++painted; };
    m.pump = [&] {
        const int done = m.pass - 1;
        if (done % every == 0 || done == sweeps) {
            int ones = 0;
            long bonds = 0;
            for (int i = 0; i < ReferenceModel::Side; ++i)
                for (int j = 0; j < ReferenceModel::Side; ++j) {
                    const int s = 2 * m.lattice[i][j] - 1;
                    ones += m.lattice[i][j];
                    bonds += s * (2 * m.lattice[(i + 1) % ReferenceModel::Side][j] - 1 +
                                  2 * m.lattice[i][(j + 1) % ReferenceModel::Side] - 1);
                }
            constexpr double N = ReferenceModel::Side * ReferenceModel::Side;
            char row[256];
            std::snprintf(row, sizeof row, "%d,%d,%u,%d,%llu,%llu,%.6f,%.6f\n", start, done, m.counter, ones,
                          static_cast<unsigned long long>(m.accepted - acceptedBefore),
                          static_cast<unsigned long long>(painted), -static_cast<double>(bonds) / N,
                          (2 * ones - N) / N);
            rows += row;
        }
        painted = 0;
        acceptedBefore = m.accepted;
        if (done == sweeps)
            m.stopRequested = 1;
    };
    for (start = 1; start <= starts; ++start) {
        painted = 0;
        acceptedBefore = m.accepted;
        m.StartSimulation();
        m.stopRequested = 0;
    }
    return rows;
}

TEST_F(BatchToolTest, RowsMatchTheReferenceTranscriptionForAnySettings)
{
    struct Case {
        std::vector<std::string> settings;
        double temperature;
        int32_t seed;
        bool cold;
    };
    const Case cases[] = {
        {{}, 2.4, 2593, false},   // today's output
        {{"--temperature", "2.4", "--seed", "2593", "--start", "hot"}, 2.4, 2593, false},
        {{"--temperature", "1.7", "--seed", "1", "--start", "cold"}, 1.7, 1, true},
        {{"--temperature=3.25", "--seed=2147483646"}, 3.25, 2147483646, false},
        {{"--temperature", "5e-1", "--seed", "987654321", "--start=cold"}, 0.5, 987654321, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.settings)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> arguments = {"--sweeps", "3", "--starts", "2", "--every", "2"};
        arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, ReferenceRows(c.temperature, c.seed, c.cold, 3, 2, 2));
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
    // The defaults given explicitly change nothing in a longer run either,
    // whose first rows are the ones the README shows.
    const Outcome plain = Run({"--sweeps", "300", "--starts", "2", "--every", "50"});
    const Outcome explicitDefaults =
        Run({"--sweeps", "300", "--starts", "2", "--every", "50", "--temperature", "2.4", "--seed", "2593"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(explicitDefaults.out, plain.out);
    EXPECT_EQ(Lines(plain.out).size(), 1u + 2 * 7);
    EXPECT_EQ(Lines(plain.out)[1], "1,0,62500,31366,0,28900,0.009344,0.003712");
}

// Fields of a CSV line.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    for (size_t comma; (comma = line.find(',', begin)) != std::string::npos; begin = comma + 1)
        fields.push_back(line.substr(begin, comma - begin));
    fields.push_back(line.substr(begin));
    return fields;
}

// The summary's rows by observable: mean, error, tau, exact (as text).
std::map<std::string, std::vector<std::string>> SummaryRows(const std::string& out)
{
    std::map<std::string, std::vector<std::string>> rows;
    const auto lines = Lines(out);
    for (size_t n = 1; n < lines.size(); ++n) {
        const auto f = Fields(lines[n]);
        rows[f[0]] = std::vector<std::string>(f.begin() + 1, f.end());
    }
    return rows;
}

const char* const SummaryNames[] = {"energy", "abs_magnetisation", "magnetisation_squared",
                                    "specific_heat", "susceptibility", "acceptance"};

// Onsager's u(2.4) = -1.2039745 (as the physics check and the README give
// it), Yang's m(2.0) = (1 - sinh(1)^-4)^(1/8) from its closed form.
TEST_F(BatchToolTest, SummaryIsOneTableWithTheExactValuesWhereTheyExist)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<bool> hasExact;   // by SummaryNames
    };
    const Case cases[] = {
        {{"--summary", "--sweeps", "400", "--starts", "2"}, {true, false, false, true, false, false}},
        {{"--summary", "--sweeps", "400", "--temperature", "2.0", "--start", "cold"}, {true, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[4]);
        const Outcome o = Run(c.arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto lines = Lines(o.out);
        ASSERT_EQ(lines.size(), 7u) << o.out;
        EXPECT_EQ(lines[0], "observable,mean,error,tau,exact");
        for (size_t n = 0; n < 6; ++n) {
            SCOPED_TRACE(SummaryNames[n]);
            const auto f = Fields(lines[n + 1]);
            ASSERT_EQ(f.size(), 5u) << lines[n + 1];
            EXPECT_EQ(f[0], SummaryNames[n]);
            for (size_t k = 1; k < 4; ++k) {
                char* end = nullptr;
                const double value = std::strtod(f[k].c_str(), &end);
                EXPECT_TRUE(!f[k].empty() && *end == '\0' && std::isfinite(value)) << f[k];
            }
            EXPECT_EQ(!f[4].empty(), c.hasExact[n]) << lines[n + 1];
        }
        const auto rows = SummaryRows(o.out);
        if (c.arguments.size() == 5) {
            EXPECT_NEAR(std::stod(rows.at("energy")[3]), -1.2039745, 1e-7);
        } else {
            const double yang = std::pow(1.0 - std::pow(std::sinh(1.0), -4.0), 0.125);
            EXPECT_NEAR(std::stod(rows.at("abs_magnetisation")[3]), yang, 1e-9);
            EXPECT_NEAR(std::stod(rows.at("magnetisation_squared")[3]), yang * yang, 1e-9);
        }
        // 360 sweeps are far too few for the magnetisation's tau: said once.
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_EQ(o.err.rfind("ising-batch: run too short for reliable errors of ", 0), 0u) << o.err;
    }
}

// The summary's means are those of every sweep after the discarded ones of
// every Start, the rows' own numbers; --every changes nothing.
TEST_F(BatchToolTest, SummaryAgreesWithTheRows)
{
    constexpr int Sweeps = 600, Discarded = 100, Starts = 2;
    const Outcome rows = Run({"--sweeps", std::to_string(Sweeps), "--starts", std::to_string(Starts)});
    const Outcome summary = Run({"--summary", "--sweeps", std::to_string(Sweeps), "--starts", std::to_string(Starts),
                                 "--discard", std::to_string(Discarded)});
    const Outcome sparse = Run({"--summary", "--sweeps", std::to_string(Sweeps), "--starts", std::to_string(Starts),
                                "--discard", std::to_string(Discarded), "--every", "7"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(sparse.out, summary.out);
    double energy = 0, absM = 0, m2 = 0, accepted = 0;
    int count = 0;
    for (const std::string& line : Lines(rows.out)) {
        const auto f = Fields(line);
        if (f[0] == "start" || std::stoi(f[1]) <= Discarded)
            continue;
        energy += std::stod(f[6]);
        const double m = std::stod(f[7]);
        absM += std::fabs(m);
        m2 += m * m;
        accepted += std::stod(f[4]);
        ++count;
    }
    ASSERT_EQ(count, Starts * (Sweeps - Discarded));
    const auto table = SummaryRows(summary.out);
    // The rows' six decimals leave each term within 5e-7.
    EXPECT_NEAR(std::stod(table.at("energy")[0]), energy / count, 6e-7);
    EXPECT_NEAR(std::stod(table.at("abs_magnetisation")[0]), absM / count, 6e-7);
    EXPECT_NEAR(std::stod(table.at("magnetisation_squared")[0]), m2 / count, 1e-6);
    // Accepted flips are whole numbers: the mean to the table's ten digits.
    EXPECT_NEAR(std::stod(table.at("acceptance")[0]), accepted / count / 62500, 1e-10);
    // The default discard is a tenth of the sweeps.
    const Outcome byDefault = Run({"--summary", "--sweeps", "1000", "--starts", "2"});
    const Outcome tenth = Run({"--summary", "--sweeps", "1000", "--starts", "2", "--discard", "100"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, tenth.out);
    EXPECT_NE(byDefault.out, summary.out);
}

// The table is the whole output or none; the snapshot still works with it.
TEST_F(BatchToolTest, SummaryIsWrittenWholeOrNotAtAll)
{
    const std::string path = folder_ + "/end.pbm";
    const Outcome done = Run({"--summary", "--sweeps", "20", "--snapshot", path});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(Lines(done.out).size(), 7u);
    EXPECT_TRUE(IsPbm(ReadFile(path)));
    unlink(path.c_str());

    Launch interrupted;
    interrupted.arguments = {"--summary", "--sweeps", "500000", "--snapshot", path};
    interrupted.signal = SIGINT;
    interrupted.signalAfter = 0.3;
    const Outcome i = Run(interrupted);
    EXPECT_EQ(i.status, 130);
    EXPECT_TRUE(i.bySignal);
    EXPECT_EQ(i.err, "ising-batch: interrupted; no summary written, no snapshot written\n");
    EXPECT_TRUE(i.out.empty()) << i.out;
    EXPECT_TRUE(FolderEntries().empty());

    // A file size limit within the table: none of it stays, nor the snapshot.
    Launch limited;
    limited.arguments = {"--summary", "--sweeps", "20", "--snapshot", path};
    limited.inChild = [] { SetFileSizeLimit(200); };   // the table is over 300 bytes
    const Outcome l = Run(limited);
    EXPECT_EQ(l.status, 128 + SIGXFSZ);
    EXPECT_EQ(l.err, "ising-batch: file size limit reached; no summary written, no snapshot written\n");
    EXPECT_TRUE(l.out.empty()) << l.out;
    EXPECT_TRUE(FolderEntries().empty());

    Launch full;
    full.arguments = {"--summary", "--sweeps", "20", "--snapshot", path};
    full.inChild = [] { dup2(open("/dev/full", O_WRONLY), 1); };
    const Outcome f = Run(full);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "ising-batch: cannot write to standard output: No space left on device\n");
    EXPECT_TRUE(FolderEntries().empty());
}

// The physics through the tool, one temperature on each side of Tc (the
// validation tests cover the rest in-process): the energy within four
// errors of the exact column, and below Tc, from a cold start, |m| too (a
// 250 x 250 lattice's |m| differs from the infinite lattice's by far less
// than 1e-15 at T = 2, see ValidationTest.cpp).
TEST_F(BatchToolTest, SummaryAgreesWithTheExactSolution)
{
    constexpr double AllowedErrors = 4.0;
    const std::vector<std::vector<std::string>> cases = {
        {"--summary", "--temperature", "3.0", "--sweeps", "3000"},
        {"--summary", "--temperature", "2.0", "--start", "cold", "--sweeps", "3000"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[2]);
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto rows = SummaryRows(o.out);
        for (const char* name : {"energy", "abs_magnetisation"}) {
            const auto& row = rows.at(name);
            if (row[3].empty())
                continue;
            const double mean = std::stod(row[0]), error = std::stod(row[1]), exact = std::stod(row[3]);
            std::printf("T = %s: %s %.7f +- %.2g, exact %.7f (%.2f errors)\n", arguments[2].c_str(), name, mean,
                        error, exact, std::fabs(mean - exact) / error);
            EXPECT_GT(error, 0.0);
            EXPECT_LT(std::fabs(mean - exact), AllowedErrors * error) << name;
        }
        EXPECT_EQ(rows.at("abs_magnetisation")[3].empty(), arguments[2] == "3.0");
    }
}
}  // namespace

