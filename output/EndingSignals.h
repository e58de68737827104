#pragma once
// The signals that end ising-batch: those a user, a terminal, a pipe, a file
// size or CPU time limit or a timer sends to end a program
// (EndingSignalList).
//
// Each is caught, so that the run ends at its next pass with whole rows and
// no temporary file, and the program then ends by the same signal: the
// caller sees 128 + its number, as from any program it ended. A signal that
// was ignored when the program started (as SIGHUP is under nohup) stays
// ignored.

#include <csignal>
#include <string>

// The ending signals, each once: the only list of them.
constexpr int EndingSignalList[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGXFSZ,
                                    SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2};

// The signal's name as the system gives it ("SIGINT"), or "signal N" for a
// number it has no name for.
std::string SignalName(int signal);

// The ending signals, as a set (for blocking or unblocking them).
sigset_t EndingSignalSet();

// Installs the handler. Call once, before any file is created.
void CatchEndingSignals();

// The first ending signal that arrived, or 0.
int EndingSignal();

// Ends the program by the signal: its default action, without a core file.
[[noreturn]] void EndBySignal(int signal);
