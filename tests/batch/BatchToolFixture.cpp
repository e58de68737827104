/*
 * Starts the batch tool as a child process, steers it while it runs and reads back what it left on
 * disk. Run forks; the child redirects its output to files, applies the test's own setup and
 * execs, while the parent may pause it at a named file or signal it once its handler is in place.
 * The checks made along the way leave an ended child unreaped, because WaitUntil has to collect
 * its exit status last. The output files are read after that, when the tool can no longer write to
 * them. The remaining functions split, check or list such output.
 */
#include "BatchToolFixture.h"

#include "EndingSignals.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Whether the process has a handler for the signal (from /proc/PID/status).
bool CatchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The mask is hexadecimal with signal n at bit n - 1: SIGTERM, 15, is bit 14, so a mask of
    // 4000 gives true. If the process is gone there is no line to read, and the answer is false.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

bool Running(pid_t pid)
{
    // WNOWAIT leaves an ended child to be reaped by WaitUntil. With WNOHANG, a child that still
    // runs gives 0 and leaves si_pid at zero.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Launch::whilePaused's watch: until name appears in the folder that watch
// watches, or the tool ends; then the tool's process group is stopped, act
// runs and the group goes on. Whether act ran.
bool PauseWhenNamed(int watch, pid_t pid, const std::string& name, const std::function<void()>& act,
                    std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline && Running(pid)) {
        pollfd ready{watch, POLLIN, 0};
        // The wait is cut into 100 ms pieces so that the deadline and the tool's end are noticed
        // even if nothing happens in the folder.
        if (poll(&ready, 1, 100) != 1)
            continue;
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        bool named = false;
        // One read may return several events, each a header followed by len bytes of name, padded
        // with nulls. A failed read gives -1 and skips the loop.
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            named = named || (event->len > 0 && event->name == name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (!named)
            continue;
        kill(-pid, SIGSTOP);
        siginfo_t info{};
        // kill does not wait for the stop to take effect, so act must not run before this returns.
        // WEXITED keeps it from hanging if the tool ended first.
        waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
        act();
        kill(-pid, SIGCONT);
        return true;
    }
    return false;
}
}  // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, Outcome& o)
{
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            // The outcome keeps its initial status of -1, which no real exit gives.
            ADD_FAILURE() << "ising-batch did not end in time";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    o.bySignal = WIFSIGNALED(wstatus);
    // Death by SIGTERM gives 128 + 15 = 143; bySignal tells it from a plain exit with 143.
    o.status = o.bySignal ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
}

void ResetSignals()
{
    sigset_t all;
    sigemptyset(&all);
    // The signals the tool catches: the child starts with them at their
    // defaults, whatever the test runner's were.
    for (const int s : EndingSignalList) {
        // Ignored signals and the blocked mask both survive exec, so the tool would otherwise
        // inherit them.
        signal(s, SIG_DFL);
        sigaddset(&all, s);
    }
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

[[noreturn]] void ExecBatch(const std::vector<std::string>& arguments, const std::string& program)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test runner.
    _exit(127);
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    for (size_t comma; (comma = line.find(',', begin)) != std::string::npos; begin = comma + 1)
        fields.push_back(line.substr(begin, comma - begin));
    // What follows the last comma is a field too: "a,,b," gives "a", "", "b" and "".
    fields.push_back(line.substr(begin));
    return fields;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void ExpectWholeRows(const std::string& out)
{
    const auto lines = Lines(out);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], Header);
    // Lines drops line ends, so a cut-off last row shows only here. The assertion above has
    // already returned on empty output, where back() would be invalid.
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
    // The hard limit is lowered too, and an unprivileged process cannot raise it again, so call
    // this in the child.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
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
    // readdir promises no order; sorting lets tests compare lists directly.
    std::sort(names.begin(), names.end());
    return names;
}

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
    // The numbers are padded with zeros, so names sort in numeric order while they fit: start 1,
    // pass 20 gives start-0001-pass-000020.png.
    std::snprintf(name, sizeof name, "start-%04d-pass-%06d.png", start, pass);
    return name;
}

Outcome BatchToolTest::Run(const Launch& launch)
{
    const std::string outPath = folder_ + "/stdout", errPath = folder_ + "/stderr";
    const auto began = std::chrono::steady_clock::now();
    // The watch is set before the fork so that a file made early is not missed. Non-blocking reads
    // cannot hang the parent.
    const int watch = launch.whilePaused ? inotify_init1(IN_CLOEXEC | IN_NONBLOCK) : -1;
    if (watch >= 0)
        inotify_add_watch(watch, launch.pauseFolder.c_str(), IN_CREATE | IN_MOVED_TO);
    const pid_t pid = fork();
    if (pid == 0) {
        ResetSignals();
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        // A fixed mask makes the modes of the tool's files independent of the test runner's.
        umask(022);
        if (launch.inChild)
            launch.inChild();
        if (launch.whilePaused)
            setpgid(0, 0);
        ExecBatch(launch.arguments, launch.program);
    }
    const auto deadline = began + std::chrono::seconds(RunDeadlineSeconds);
    Outcome o;
    if (launch.whilePaused) {
        setpgid(pid, pid);   // whichever of the two comes first
        o.paused = watch >= 0 && PauseWhenNamed(watch, pid, launch.pauseAtName, launch.whilePaused, deadline);
        if (watch >= 0)
            close(watch);
    }
    if (launch.signal != 0) {
        // Only once the tool has installed its handler, however slowly it starts.
        while (!CatchesSignal(pid, launch.signal) && std::chrono::steady_clock::now() < began + std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto linesOut = [&outPath] {
            const std::string out = ReadFile(outPath);
            // Counts line ends, so a half-written row does not count yet.
            return std::count(out.begin(), out.end(), '\n');
        };
        while (linesOut() < launch.signalAfterLines &&
               std::chrono::steady_clock::now() < began + std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::duration<double>(launch.signalAfter));
        // The child has not been reaped, so its pid cannot have passed to another process even if
        // it has ended.
        kill(pid, launch.signal);
    }
    WaitUntil(pid, deadline, o);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    return o;
}

std::vector<std::string> BatchToolTest::FolderEntries() const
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
