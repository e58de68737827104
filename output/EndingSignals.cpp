#include "EndingSignals.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

namespace {
constexpr int ExitStatusOffset = 128;

volatile std::sig_atomic_t Caught = 0;

extern "C" void OnEndingSignal(int signal)
{
    if (Caught == 0)
        Caught = signal;
}
}  // namespace

std::string SignalName(int signal)
{
    // sigabbrev_np (glibc 2.32) names a signal without "SIG".
    if (const char* const abbreviation = sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

sigset_t EndingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : EndingSignalList)
        sigaddset(&set, signal);
    return set;
}

void CatchEndingSignals()
{
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    // No SA_RESTART: a write blocked on a reader that stopped reading returns.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndingSignalList)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : EndingSignalList) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int EndingSignal()
{
    return Caught;
}

void EndBySignal(int signal)
{
    // The signal was handled; a core file of this point would show nothing.
    struct rlimit core {};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(ExitStatusOffset + signal);   // not reached unless the signal is ignored
}
