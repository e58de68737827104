/*
 * Runs child programs by fork and exec and collects what they print through pipes. All commands
 * are started first, then one poll loop drains every pipe side by side, and the children are
 * waited for last, so a child blocked on a full pipe cannot stall the run. A single run is a list
 * of one command.
 */
#include "BatchProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr size_t ReadChunkBytes = 65536;

// Starts program with its standard output on a pipe; the pipe's read end
// in readFd, or -1 as the pid if it could not be started.
pid_t StartBatchProcess(const std::string& program, const BatchCommand& command, int& readFd)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    std::vector<std::string> words = {program};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    // These pointers refer into the strings of words, so words must not change between here and
    // execv.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        if (!command.environment.name.empty())
            setenv(command.environment.name.c_str(), command.environment.value.c_str(), 1);
        execv(argv[0], argv.data());
        // Reached only if execv fails; the nonzero status makes Succeeded report the failure to
        // the parent.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never return 0 and the poll loop would
    // not end.
    close(ends[1]);
    readFd = ends[0];
    return pid;
}

bool Succeeded(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool RunBatchProcess(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
                     const BatchEnvironment& environment)
{
    std::vector<std::string> outputs;
    const bool ran = RunBatchProcesses(program, {{arguments, environment}}, outputs);
    output = ran ? outputs.front() : std::string();
    return ran;
}

bool RunBatchProcesses(const std::string& program, const std::vector<BatchCommand>& commands,
                       std::vector<std::string>& outputs)
{
    outputs.assign(commands.size(), std::string());
    std::vector<pid_t> pids;
    std::vector<pollfd> reads;
    bool started = true;
    for (const BatchCommand& command : commands) {
        int fd = -1;
        const pid_t pid = StartBatchProcess(program, command, fd);
        started = started && pid > 0;
        pids.push_back(pid);
        // A failed start still takes a slot, with fd -1 that poll ignores, so index k means the
        // same command in reads, pids and outputs.
        reads.push_back({fd, POLLIN, 0});
    }
    size_t open = 0;
    for (const pollfd& r : reads)
        open += r.fd >= 0 ? 1 : 0;
    char chunk[ReadChunkBytes];
    while (open > 0) {
        if (poll(reads.data(), reads.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t k = 0; k < reads.size(); ++k) {
            // Any event leads to a read, not just POLLIN: a hang-up alone must still reach the end
            // of file that closes the slot.
            if (reads[k].fd < 0 || reads[k].revents == 0)
                continue;
            const ssize_t got = read(reads[k].fd, chunk, sizeof chunk);
            if (got > 0) {
                outputs[k].append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(reads[k].fd);
                reads[k].fd = -1;   // poll skips it from now on
                --open;
            }
        }
    }
    bool succeeded = started;
    // Succeeded stands before the running result, so && cannot skip it and each started child is
    // reaped even after an earlier failure.
    for (const pid_t pid : pids)
        succeeded = (pid > 0 && Succeeded(pid)) && succeeded;
    return succeeded;
}
