#pragma once
// ising-batch as a user meets it: the real executable started with
// arguments, its output, its exit status and its files. What the tests of
// each concern (BatchTool*Test.cpp) share: how the tool is started and
// waited for, and readers of what it leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct Outcome {
    int status = -1;   // exit status, or 128 + signal
    bool bySignal = false;
    std::string out;
    std::string err;
    double seconds = 0;   // from start to end
    bool paused = false;  // the tool was stopped and Launch::whilePaused ran
};

// How the tool is started, beyond its arguments.
struct Launch {
    std::vector<std::string> arguments;
    // Runs in the child once stdout and stderr go to their files, just
    // before exec: closes descriptors, sets limits, changes the user...
    std::function<void()> inChild;
    int signal = 0;            // sent once the tool catches it, signalAfter seconds later
    double signalAfter = 0;
    // With a signal: first wait (at most 20 s) until stdout holds this many
    // whole lines, so that a loaded machine's slow start does not leave the
    // signal arriving before the rows a test looks at.
    int signalAfterLines = 0;
    std::string program = ISING_BATCH_PATH;
    // With whilePaused: once a file named pauseAtName appears in pauseFolder
    // (made or renamed there; the folder exists before the run), the tool
    // and its workers, in a process group of their own, are stopped,
    // whilePaused runs, and they go on. Not with a signal.
    std::string pauseFolder;
    std::string pauseAtName;
    std::function<void()> whilePaused;
};

// The whole file, or empty if it cannot be read.
std::string ReadFile(const std::string& path);

// Waits for the process and records how it ended; kills it if it is not
// done by the deadline.
void WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, Outcome& o);

constexpr int RunDeadlineSeconds = 240;   // below ctest's timeout

// In a child, first: the tool's signals at their defaults and unblocked.
void ResetSignals();

// Replaces the process with the tool (or program) and arguments.
[[noreturn]] void ExecBatch(const std::vector<std::string>& arguments, const std::string& program = ISING_BATCH_PATH);

class BatchToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ising-batch-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0) << folder_; }

    // Starts ising-batch as launch says, with stdout and stderr to files in
    // folder_, and waits for it (at most RunDeadlineSeconds).
    Outcome Run(const Launch& launch);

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

    // The files the run left in folder_, but for its stdout and stderr.
    std::vector<std::string> FolderEntries() const;

    std::string folder_;
};

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The fields of a CSV line, empty ones included.
std::vector<std::string> Fields(const std::string& line);

const char* const Header = "start,pass,draws,ones,accepted,painted,energy,magnetisation";

const char* const InterruptedMessage = "ising-batch: interrupted; rows so far are complete, no snapshot written\n";

constexpr size_t PbmSize = 11 + 32 * 250;   // "P4\n250 250\n", then 32 bytes a row

// The header, then rows of eight fields, the last one ended too.
void ExpectWholeRows(const std::string& out);

// Whether bytes are a 250 x 250 binary PBM.
bool IsPbm(const std::string& bytes);

void WriteFile(const std::string& path, const std::string& text);

// For the process and its children: files grow to at most bytes.
void SetFileSizeLimit(rlim_t bytes);

// The names in a folder but . and .., sorted.
std::vector<std::string> EntriesOf(const std::string& folder);

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder);

// The name ising-batch gives the frame of start after pass sweeps.
std::string FrameName(int start, int pass);
