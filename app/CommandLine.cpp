#include "CommandLine.h"

#include "LooksLikeOption.h"
#include "ShownText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iterator>

namespace {
constexpr int OutputFailureExitStatus = 1;
constexpr const char* ShortOptions = "hv";   // -h and -v

// Qt's options that the program accepts and leaves to Qt, read as Qt reads
// them: with one dash or two, the value as the next argument. Others of
// Qt's (window geometry, title, icon) would change the fixed window and are
// refused like any unknown option.
struct QtOption {
    const char* name;
    const char* valueName;
    const char* description;
};
constexpr QtOption QtOptions[] = {
    {"platform", "name", "Qt platform plugin to open the window with: xcb (X11), wayland, offscreen, ... "
                         "(instead of QT_QPA_PLATFORM)."},
    {"display", "display", "X11 display to open, like :0 (instead of DISPLAY)."},
    {"platformpluginpath", "path", "Folder to load Qt platform plugins from."},
    {"platformtheme", "theme", "Qt platform theme."},
    {"plugin", "plugin", "Additional Qt plugin to load."},
    {"style", "style", "Qt widget style, like Fusion."},
    {"session", "session", "Session to restore (given by a session manager)."},
};

const char* const Description =
    "Shows a live simulation of the 2D Ising model (250 x 250 spins, at T = 2.4\n"
    "unless --temperature says otherwise) in a window. Start begins a run,\n"
    "StopContinue pauses and resumes it, Exit ends it; closing the window ends\n"
    "the program.\n"
    "\n"
    "Exit status: 0 when the window is closed, 1 when no window can be opened,\n"
    "2 for a mistake on the command line.";

// The run's settings, by their names without dashes.
struct SettingOption {
    const char* option;   // as RunSettings.h names it, with its two dashes
    const char* valueName;
    std::string (*description)();   // built when the help is, from the defaults in force
    // Reads one value into result; false with error set.
    bool (*read)(const std::string& text, CommandLine& result, std::string& error);
};
constexpr SettingOption SettingOptions[] = {
    {TemperatureOption, "T", TemperatureHelp,
     [](const std::string& text, CommandLine& result, std::string& error) {
         return ReadTemperature(TemperatureOption, text, result.temperature, error);
     }},
    {SeedOption, "S", SeedHelp,
     [](const std::string& text, CommandLine& result, std::string& error) {
         return ReadSeed(SeedOption, text, result.seed, error);
     }},
    {StartOption, "KIND", StartHelp,
     [](const std::string& text, CommandLine& result, std::string& error) {
         return ReadStartChoice(StartOption, text, result.start, error);
     }},
};

// The name an argument gives with one dash or two, without them.
QString OptionName(const QString& argument)
{
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

const QtOption* FindQtOption(QString argument)
{
    if (argument.startsWith(QLatin1String("--")))
        argument.remove(0, 1);
    if (!argument.startsWith(QLatin1Char('-')))
        return nullptr;
    argument.remove(0, 1);
    for (const QtOption& option : QtOptions)
        if (argument == QLatin1String(option.name))
            return &option;
    return nullptr;
}

CommandLine Mistake(const QString& message)
{
    const QString name = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", qPrintable(name),
                 Escaped(message.toStdString()).c_str(), qPrintable(name));
    CommandLine result;
    result.exitStatus = UsageExitStatus;
    return result;
}

// Help or version written: status 0, or 1 if standard output took nothing.
CommandLine Written()
{
    CommandLine result;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", qPrintable(QCoreApplication::applicationName()));
        result.exitStatus = OutputFailureExitStatus;
    }
    return result;
}

// A setting's option given last, or followed by another option: the same
// message as ising-batch's, before Qt's parser would take the next option
// for the value. Empty if none is missing.
QString MissingSettingValue(const QStringList& own)
{
    for (int n = 1; n < own.size(); ++n) {
        if (!own[n].startsWith(QLatin1Char('-')) || own[n].contains(QLatin1Char('=')))
            continue;
        for (const SettingOption& setting : SettingOptions) {
            if (OptionName(own[n]) != QLatin1String(setting.option + 2))
                continue;
            QString message = QStringLiteral("option '%1' needs a value").arg(QLatin1String(setting.option));
            if (n + 1 == own.size())
                return message;
            if (LooksLikeOption(own[n + 1].toStdString(), ShortOptions))
                return message + QStringLiteral(" before the next option '%1'").arg(own[n + 1]);
        }
    }
    return QString();
}

// Reads the settings' values into result as ising-batch reads its options:
// every value in the order of the arguments, so that a bad one is refused
// even where a later one of the same option would count; the last one
// counts. False with message set at the first bad one.
bool ReadSettings(const QCommandLineParser& parser, CommandLine& result, QString& message)
{
    int read[std::size(SettingOptions)] = {};   // values of each setting read so far
    for (const QString& name : parser.optionNames())   // one for each time an option is given
        for (size_t k = 0; k < std::size(SettingOptions); ++k) {
            const SettingOption& setting = SettingOptions[k];
            if (name != QLatin1String(setting.option + 2))
                continue;
            std::string error;
            if (!setting.read(parser.values(name).at(read[k]++).toStdString(), result, error)) {
                message = QString::fromStdString(error);
                return false;
            }
        }
    return true;
}

void PrintHelp(QCommandLineParser& parser, int argc, char** argv)
{
    for (const QtOption& option : QtOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString::fromLatin1(option.description),
                                            QString::fromLatin1(option.valueName)));
    // The usage line names the program as it was started; the parser takes
    // that from the application object, which opens no display.
    int count = argc;
    const QCoreApplication application(count, argv);
    std::fputs(qPrintable(parser.helpText()), stdout);
}
}  // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine result;
    // The program's own arguments, with Qt's options and their values taken
    // out (and noted where the program reports on them).
    QStringList own{QCoreApplication::applicationName()};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QtOption* option = FindQtOption(argument);
        if (!option) {
            own.append(argument);
            continue;
        }
        if (++i == argc)
            return Mistake(QStringLiteral("%1 needs a value (%2)").arg(argument, QLatin1String(option->valueName)));
        const QString value = QString::fromLocal8Bit(argv[i]);
        if (qstrcmp(option->name, "platform") == 0)
            result.platform = value;
        else if (qstrcmp(option->name, "display") == 0)
            result.display = value;
    }

    QCommandLineParser parser;
    // Qt's own options have one dash and long names; the program's take
    // either form.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the program's version."));
    for (const SettingOption& setting : SettingOptions)
        parser.addOption(QCommandLineOption(QLatin1String(setting.option + 2),
                                            QString::fromStdString(setting.description()),
                                            QLatin1String(setting.valueName)));
    parser.addOption(help);
    parser.addOption(version);
    if (const QString missing = MissingSettingValue(own); !missing.isEmpty())
        return Mistake(missing);
    if (!parser.parse(own)) {
        // Qt reads "-platform=xcb" as no option of its own: say how it is written.
        for (const QString& argument : own) {
            const QtOption* option = FindQtOption(argument.section(QLatin1Char('='), 0, 0));
            if (option && argument.contains(QLatin1Char('=')))
                return Mistake(QStringLiteral("-%1 takes its value as the next argument: -%1 %2")
                                   .arg(QLatin1String(option->name), QString::fromLatin1(option->valueName).toUpper()));
        }
        QString message = parser.errorText();
        if (message.endsWith(QLatin1Char('.')))
            message.chop(1);
        if (!message.isEmpty())
            message[0] = message[0].toLower();
        return Mistake(message);
    }
    if (!parser.positionalArguments().isEmpty())
        return Mistake(QStringLiteral("unexpected argument '%1': the program takes options only")
                           .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        PrintHelp(parser, argc, argv);
        return Written();
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return Written();
    }
    if (QString message; !ReadSettings(parser, result, message))
        return Mistake(message);
    result.openWindow = true;
    return result;
}
