// The program's entry point: reads the command line, starts the
// application, creates the main window and runs the event loop.

#include "CommandLine.h"
#include "DisplayFailure.h"
#include "IsingVersion.h"
#include "RunSettings.h"
#include "SpinLattice.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace {
constexpr int FailureExitStatus = 1;
// The desktop entry's name, without .desktop: docks link the window to it.
const char* const DesktopFileName = "io.github.isinglattice.Ising";
// The icon's renditions, one PNG per size (app/icon).
const char* const IconFolder = ":/icon";

QIcon ProgramIcon()
{
    QIcon icon;
    const QDir folder(QString::fromLatin1(IconFolder));
    for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(folder.filePath(file));
    return icon;
}

void ShowException(const QString& message)
{
    QMessageBox::critical(Form1, QStringLiteral("ising"), message);
}
}  // namespace

int main(int argc, char** argv)
{
    // Set before anything reads them: the version line, messages and the
    // window's class (WM_CLASS) use them.
    QCoreApplication::setApplicationName(QStringLiteral("ising"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(IsingVersion));
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (!commandLine.openWindow)
        return commandLine.exitStatus;
    if (!HasDisplaySetting(commandLine)) {
        PrintNoDisplaySetting();
        return DisplayFailureExitStatus;
    }

    // Before the form exists: its caption shows the temperature in use.
    SetTemperature(commandLine.temperature);
    SetRunSeed(commandLine.seed);
    SetStartKind(StartKindAt(commandLine.start, commandLine.temperature));

    BeginWatchingStartup(commandLine);
    QApplication application(argc, argv);
    EndWatchingStartup();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    QApplication::setWindowIcon(ProgramIcon());

    std::unique_ptr<TForm1> form;   // destroyed before the application
    try {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        ConnectSimulationToForm1();
        Form1->show();
        return QApplication::exec();
    } catch (const std::exception& failure) {
        ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        ShowException(QString());   // not a standard exception: nothing to tell
    }
    Form1 = nullptr;
    return FailureExitStatus;
}
