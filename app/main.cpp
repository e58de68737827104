// The program's entry point: starts the application, creates the main window
// and runs the event loop.

#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {
constexpr int FailureExitStatus = 1;

void PrintDisplayFailure()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "ising: cannot open a display (DISPLAY=%s, WAYLAND_DISPLAY=%s); it needs an X11 or Wayland session\n",
                 display ? display : "unset", wayland ? wayland : "unset");
}

bool HasDisplaySetting()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// While the application starts, Qt reports a display it cannot open as a
// fatal message (and would abort); turn that into one clear line and exit 1.
// Its warnings on the way there are held back, and shown only if the start
// succeeds.
QStringList StartupWarnings;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        PrintDisplayFailure();
        _exit(FailureExitStatus);
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        StartupWarnings.append(message);
}

void ShowException(const QString& message)
{
    QMessageBox::critical(Form1, QStringLiteral("ising"), message);
}
}  // namespace

int main(int argc, char** argv)
{
    if (!HasDisplaySetting()) {
        PrintDisplayFailure();
        return FailureExitStatus;
    }
    const QtMessageHandler previousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const QString& warning : StartupWarnings)
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
    QApplication::setApplicationName(QStringLiteral("ising"));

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
