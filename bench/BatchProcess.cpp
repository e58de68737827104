#include "BatchProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool RunBatchProcess(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
                     const BatchEnvironment& environment)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        if (!environment.name.empty())
            setenv(environment.name.c_str(), environment.value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    output.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got > 0)
            output.append(chunk, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
