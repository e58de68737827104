#include "DisplayFailure.h"

#include "ShownText.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {
// The category of Qt's messages about platform plugins and displays.
constexpr char PlatformCategory[] = "qt.qpa";

// Qt's messages while the application starts, but for debug output (which
// Qt would not show either). Information counts: Qt tells a platform plugin
// that it found but could not load as information.
struct HeldWarning {
    QString text;
    bool aboutPlatform;
};

CommandLine Watched;
QList<HeldWarning> HeldWarnings;
QtMessageHandler PreviousHandler;

QString Environment(const char* name)
{
    return qEnvironmentVariable(name);
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The display a platform was to open, and where that came from.
QString DisplayTried(const QString& platform)
{
    if (platform.startsWith(QLatin1String("xcb"))) {
        if (!Watched.display.isEmpty())
            return QStringLiteral("the X11 display %1 (from -display)").arg(Quoted(Watched.display));
        const QString display = Environment("DISPLAY");
        if (display.isEmpty())
            return QStringLiteral("no X11 display (DISPLAY is unset)");
        return QStringLiteral("the X11 display %1 (DISPLAY=%2)").arg(Quoted(display), display);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QString display = Environment("WAYLAND_DISPLAY");
        if (display.isEmpty())
            return QStringLiteral("the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is unset)");
        return QStringLiteral("the Wayland display %1 (WAYLAND_DISPLAY=%2)").arg(Quoted(display), display);
    }
    return {};
}

// The platforms Qt tried, as its own messages name them, in order.
QStringList PlatformsTried()
{
    static const QRegularExpression named(QStringLiteral("Qt platform plugin \"([^\"]*)\""));
    QStringList platforms;
    for (const HeldWarning& warning : HeldWarnings) {
        if (!warning.aboutPlatform)
            continue;
        const QRegularExpressionMatch match = named.match(warning.text);
        if (match.hasMatch() && !platforms.contains(match.captured(1)))
            platforms.append(match.captured(1));
    }
    if (platforms.isEmpty() && !Watched.platform.isEmpty())
        platforms.append(Watched.platform);
    if (platforms.isEmpty() && !Environment("QT_QPA_PLATFORM").isEmpty())
        platforms.append(Environment("QT_QPA_PLATFORM"));
    return platforms;
}

QString PlatformSource()
{
    if (!Watched.platform.isEmpty())
        return QStringLiteral("from -platform");
    if (!Environment("QT_QPA_PLATFORM").isEmpty())
        return QStringLiteral("from QT_QPA_PLATFORM");
    return QStringLiteral("Qt's default");
}

// What was tried: 'the Qt platform "xcb" (Qt's default) with the X11
// display ":69" (from -display)'.
QString WhatWasTried()
{
    QStringList tried;
    for (const QString& platform : PlatformsTried()) {
        QString one = QStringLiteral("the Qt platform %1 (%2)").arg(Quoted(platform), PlatformSource());
        const QString display = DisplayTried(platform);
        if (!display.isEmpty())
            one += QLatin1String(" with ") + display;
        tried.append(one);
    }
    if (tried.isEmpty())
        return QStringLiteral("Qt's default platform");
    return tried.join(QLatin1String(", then "));
}

// Qt's explanation: its messages about platforms and displays, and the list
// of platforms it has, from the fatal message (or that message itself).
QString QtExplanation(const QString& fatal)
{
    QStringList reasons;
    for (const HeldWarning& warning : HeldWarnings) {
        if (!warning.aboutPlatform)
            continue;
        QString reason = QString(warning.text).remove(QLatin1String(" in \"\"")).trimmed();
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        reasons.append(reason);
    }
    static const QRegularExpression available(QStringLiteral("Available platform plugins are: ([^\\n]*?)\\.?\\s*$"));
    const QRegularExpressionMatch match = available.match(fatal);
    if (match.hasMatch())
        reasons.append(QLatin1String("available platforms: ") + match.captured(1));
    else
        reasons.append(fatal.trimmed());
    return reasons.join(QLatin1String("; "));
}

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QString line = QStringLiteral("cannot open the window on %1: %2").arg(WhatWasTried(), QtExplanation(message));
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     Escaped(line.toStdString()).c_str());
        _exit(DisplayFailureExitStatus);   // Qt is half set up: nothing to tidy, nothing to lose
    }
    if (type == QtDebugMsg)
        return;
    const bool aboutPlatform = context.category && qstrncmp(context.category, PlatformCategory, sizeof PlatformCategory - 1) == 0;
    HeldWarnings.append({message, aboutPlatform});
}
}  // namespace

bool HasDisplaySetting(const CommandLine& commandLine)
{
    return !Environment("DISPLAY").isEmpty() || !Environment("WAYLAND_DISPLAY").isEmpty()
        || !Environment("QT_QPA_PLATFORM").isEmpty() || !commandLine.platform.isEmpty()
        || !commandLine.display.isEmpty();
}

void PrintNoDisplaySetting()
{
    std::fprintf(stderr,
                 "%s: cannot open a display (DISPLAY=unset, WAYLAND_DISPLAY=unset); it needs an X11 or Wayland "
                 "session\n",
                 qPrintable(QCoreApplication::applicationName()));
}

void BeginWatchingStartup(const CommandLine& commandLine)
{
    Watched = commandLine;
    HeldWarnings.clear();
    PreviousHandler = qInstallMessageHandler(StartupMessageHandler);
}

void EndWatchingStartup()
{
    qInstallMessageHandler(PreviousHandler);
    for (const HeldWarning& warning : HeldWarnings)
        std::fprintf(stderr, "%s\n", warning.text.toLocal8Bit().constData());
    HeldWarnings.clear();
}
