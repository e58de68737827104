#pragma once
// The window program's command line: its own options (--help, --version,
// and the run's settings --temperature, --seed and --start, read and checked
// as ising-batch reads them: RunSettings.h) and the few options of Qt's that it passes on to Qt (-platform NAME,
// -display DISPLAY, ...). Parsed before the application object exists, so
// that --help, --version and a mistake need no display.

#include "RunControl.h"
#include "RunSettings.h"

#include <QString>

struct CommandLine {
    // False: the program is done (help or version shown, or a mistake
    // reported); it exits with exitStatus.
    bool openWindow = false;
    int exitStatus = 0;
    // The values Qt is handed, empty where the option is not given (the
    // last one counts, as in Qt).
    QString platform;   // -platform
    QString display;    // -display
    // The run's settings; the defaults give the window as it always was.
    double temperature = DefaultTemperature;
    int32_t seed = RunSeed;
    StartChoice start = StartChoice::Hot;
};

// Exit status for a mistake on the command line.
constexpr int UsageExitStatus = 2;

// Reads argv; prints the help or the version on stdout, or one message on
// stderr for a mistake (an unknown option, a missing or bad value, an
// argument). A setting given more than once has each value checked, in the
// order of the arguments, and the last one counts, as in ising-batch.
// Needs no application object and opens no display. The program's name and
// version must be set on QCoreApplication first.
CommandLine ParseCommandLine(int argc, char** argv);

