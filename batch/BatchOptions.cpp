#include "BatchOptions.h"

#include "ShownText.h"
#include "StartDraws.h"

#include "RunControl.h"
#include "RunSettings.h"
#include "TemperatureList.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {
constexpr long NoLimit = std::numeric_limits<long>::max();
constexpr size_t HelpWidth = 79;
constexpr size_t HelpIndent = 20;   // where the descriptions begin
constexpr const char* MergeOption = "--merge";

const char* const HelpIntroduction =
    "usage: ising-batch [OPTION]...\n"
    "\n"
    "Runs the simulation without a window and prints CSV on stdout:\n"
    "  start,pass,draws,ones,accepted,painted,energy,magnetisation\n"
    "one row for each start configuration (pass 0), every M-th sweep and the last;\n"
    "with --summary, the run's statistics instead:\n"
    "  observable,mean,error,tau,exact,tau_error,note\n"
    "\n"
    "usage: ising-batch --merge FILE...\n"
    "\n"
    "Prints the --summary table of the Starts in chains files (--chains), pieces\n"
    "of one ensemble run anywhere, as one run of those Starts would print it.\n"
    "\n";

// A fault in one value, in the program's own words (the first one found is
// kept); CLI11 carries it out of the parse as a ValidationError.
[[noreturn]] void Refuse(std::string& error, const std::string& message)
{
    if (error.empty())
        error = message;
    throw CLI::ValidationError(message);
}

long CountValue(std::string& error, const std::string& name, const std::string& text, long minimum, long maximum)
{
    long value = 0;
    std::string message;
    if (!ReadWholeNumber(name, text, minimum, maximum, value, message))
        Refuse(error, message);
    return value;
}

void NonEmpty(std::string& error, const std::string& name, const std::string& text, const char* wanted)
{
    if (text.empty())
        Refuse(error, "option " + Shown(name) + " needs " + wanted);
}

// What a missing value is called in a message, by the value's name in --help.
std::string WantedValue(const CLI::Option& option)
{
    const std::string type = option.get_type_name();
    if (type == "FILE" || type == "FILE...")
        return "a file name";
    if (type == "DIR")
        return "a folder name";
    return "a value";
}

// The options, bound to o; a fault in a value goes to error.
void DefineOptions(CLI::App& app, BatchOptions& o, std::string& error, bool& discardGiven, bool& frameEveryGiven)
{
    const BatchOptions defaults;   // what the help names as each option's default
    const auto defaultText = [](long value) { return " (default " + std::to_string(value) + ")"; };
    app.set_help_flag();   // ours below, with our text
    app.allow_extras();    // reported by us, by name
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    auto count = [&](const char* name, const char* valueName, long minimum, long maximum, auto setter,
                     const std::string& description) {
        app.add_option_function<std::string>(
               name, [&error, name, minimum, maximum, setter](const std::string& text) {
                   setter(CountValue(error, name, text, minimum, maximum));
               },
               description)
            ->type_name(valueName)
            ->trigger_on_parse();
    };
    auto text = [&](const char* name, const char* valueName, std::string& field, const char* wanted,
                    const std::string& description) {
        app.add_option_function<std::string>(
               name, [&error, &field, name, wanted](const std::string& value) {
                   NonEmpty(error, name, value, wanted);
                   field = value;
               },
               description)
            ->type_name(valueName)
            ->trigger_on_parse();
    };

    count("--sweeps", "N", 0, MaxBatchSweeps, [&o](long v) { o.sweeps = v; },
          "sweeps after each Start, 0 ... " + std::to_string(MaxBatchSweeps) + defaultText(defaults.sweeps));
    count("--starts", "K", 1, MaxBatchStarts, [&o](long v) { o.starts = v; },
          "Starts one after another, 1 ... " + std::to_string(MaxBatchStarts) + defaultText(defaults.starts) +
              "; the random stream continues from one to the next, and a Start that would repeat an "
              "earlier one is refused (an odd --sweeps gives fewer than 4096 different Starts)");
    count("--first-start", "F", 1, MaxBatchFirstStart, [&o](long v) { o.firstStart = v; },
          "the number of the first Start, 1 ... " + std::to_string(MaxBatchFirstStart) +
              defaultText(defaults.firstStart) + ": Starts F ... F+K-1 exactly as in one run of Starts 1 ... F+K-1, so that the "
              "pieces of one ensemble can run apart");
    count("--every", "M", 1, NoLimit, [&o](long v) { o.every = v; }, "a row every M sweeps, M >= 1" + defaultText(defaults.every));
    app.add_option_function<std::string>(
           TemperatureOption,
           [&](const std::string& v) {
               std::string message;
               if (!ReadTemperatureList(TemperatureOption, v, o.temperatures, message))
                   Refuse(error, message);
           },
           TemperatureHelp() +
               "; or several, for a scan: a list 2.0,2.2,2.4, ranges FROM:TO:STEP such as 1.5:4:0.25 "
               "(TO included when it falls on the grid), or both; several need --summary")
        ->type_name("T")
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           SeedOption,
           [&](const std::string& v) {
               std::string message;
               if (!ReadSeed(SeedOption, v, o.seed, message))
                   Refuse(error, message);
           },
           SeedHelp())
        ->type_name("S")
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           StartOption,
           [&](const std::string& v) {
               std::string message;
               if (!ReadStartChoice(StartOption, v, o.startChoice, message))
                   Refuse(error, message);
           },
           StartHelp())
        ->type_name("KIND")
        ->trigger_on_parse();
    app.add_flag("--summary", o.summary,
                 "instead of the rows, a table of each observable's mean, error, autocorrelation time tau "
                 "(in sweeps), exact value for this lattice, tau's error and a note when the numbers cannot be "
                 "trusted; per spin, k_B = 1; susceptibility is N (<m^2> - <|m|>^2) / T, susceptibility_full N <m^2> / T");
    app.add_option_function<std::string>(
           "--discard",
           [&](const std::string& v) {
               discardGiven = true;
               if (v == "auto")
                   o.discardAuto = true;
               else
                   o.discard = CountValue(error, "--discard", v, 0, MaxBatchSweeps);
           },
           "sweeps at the start of each Start left out of the summary, fewer than --sweeps, or auto: "
           "chosen from each Start's data to keep the most independent samples (default: a tenth of "
           "--sweeps); only with --summary or --chains")
        ->type_name("N")
        ->trigger_on_parse();
    static_assert(DefaultDiscardDivisor == 10, "the help says a tenth");
    text("--snapshot", "FILE", o.snapshotPath, "a file name",
         "write the final lattice as a picture, PNG if FILE ends in .png, else binary PBM "
         "(x = i, y = j, black = spin 0) (default: none)");
    count("--cell", "PIXELS", MinBatchCell, MaxBatchCell, [&o](long v) { o.cell = static_cast<int>(v); },
          "each spin as a PIXELS x PIXELS square in pictures, " + std::to_string(MinBatchCell) + " ... " +
              std::to_string(MaxBatchCell) + defaultText(defaults.cell));
    text("--frames", "DIR", o.framesPath, "a folder name",
         "a PNG picture of the whole lattice for every Start's start configuration and every M-th sweep, as "
         "DIR/start-KKKK-pass-PPPPPP.png (default: none)");
    count("--frame-every", "M", 1, NoLimit, [&](long v) {
              o.frameEvery = v;
              frameEveryGiven = true;
          },
          "a picture every M sweeps, M >= 1" + defaultText(defaults.frameEvery) + "; only with --frames");
    count("--frames-per-decade", "N", 1, MaxBatchFramesPerDecade,
          [&o](long v) { o.framesPerDecade = static_cast<int>(v); },
          "instead of every M-th sweep, pictures spaced evenly in the logarithm of the sweeps, N a decade, 1 ... " +
              std::to_string(MaxBatchFramesPerDecade) +
              ": the start, the first sweep at or after each 10^(k/N) and the last; only with --frames");
    app.add_flag("--frames-replace", o.framesReplace,
                 "replace the frames of an earlier run in DIR once the new series is complete (without it, a "
                 "DIR that holds frames this run would not write is refused); only with --frames");
    text("--chains", "FILE", o.chainsPath, "a file name",
         "write each Start's analysis to FILE, once the last Start is done, for --merge; with or without "
         "--summary (default: none)");
    app.add_option_function<std::string>(
           "--merge",
           [&](const std::string& value) {
               NonEmpty(error, "--merge", value, "a file name");
               o.mergePaths.push_back(value);
           },
           "run no Starts but print the --summary table of the Starts in these chains files, pieces of one "
           "ensemble in any order (alone: no other option)")
        ->type_name("FILE...")
        ->trigger_on_parse();
    count("--jobs", "J", MinBatchJobs, MaxBatchJobs, [&o](long v) { o.jobs = static_cast<int>(v); },
          "Starts run in J worker processes at once, " + std::to_string(MinBatchJobs) + " ... " +
              std::to_string(MaxBatchJobs) + " (default: the processors available); output is the same for every J");
    app.add_flag("-h,--help", o.help, "show this text");
    app.add_flag("--version", o.version, "show the program's version");
}

// A separated value that is one of the options, so the value itself is missing.
bool LooksLikeOption(const std::string& text)
{
    return text.rfind("--", 0) == 0 || text == "-h";
}

// The rules CLI11 leaves to its callers: it takes the next argument as a
// value whatever it is, takes the next one too after an empty "--name=",
// and reads a flag's "=value" as true or false. Returns the arguments for
// CLI11, with "--name=" given as "--name" and an empty argument; sets error
// at the first fault.
std::vector<std::string> CheckValuePlaces(const CLI::App& app, const std::vector<std::string>& arguments,
                                          std::string& error)
{
    std::vector<std::string> checked;
    for (size_t n = 0; n < arguments.size() && error.empty(); ++n) {
        const std::string& argument = arguments[n];
        if (argument == "--") {   // CLI11 would take what follows for positional arguments
            error = "unknown option " + Shown(argument);
            break;
        }
        const size_t equals = argument.find('=');
        const bool joined = argument.rfind("-", 0) == 0 && equals != std::string::npos;
        const std::string name = joined ? argument.substr(0, equals) : argument;
        const CLI::Option* option = name.rfind("-", 0) == 0 ? app.get_option_no_throw(name) : nullptr;
        if (!option) {
            checked.push_back(argument);
            continue;
        }
        const bool flag = option->get_items_expected_max() == 0;
        if (flag) {
            if (joined)
                error = "option " + Shown(name) + " takes no value";
            checked.push_back(argument);
        } else if (joined) {
            checked.push_back(name);
            checked.push_back(argument.substr(equals + 1));
        } else if (n + 1 >= arguments.size()) {
            error = "option " + Shown(name) + " needs " + WantedValue(*option);
        } else if (LooksLikeOption(arguments[n + 1])) {
            error = "option " + Shown(name) + " needs " + WantedValue(*option) + " before the next option " +
                    Shown(arguments[n + 1]);
        } else {
            checked.push_back(name);
            checked.push_back(arguments[++n]);
        }
        // Each further file of --merge as an option of its own.
        if (name == MergeOption)
            while (n + 1 < arguments.size() && !LooksLikeOption(arguments[n + 1])) {
                checked.push_back(name);
                checked.push_back(arguments[++n]);
            }
    }
    return checked;
}

std::string StartsText(long count)
{
    return count == 1 ? "the only Start" : "the " + std::to_string(count) + " different Starts";
}

// Empty unless a Start of the run would begin where an earlier Start of the
// ensemble began, and so repeat it exactly.
std::string CheckRepeatedStarts(const BatchOptions& o)
{
    const long distinct = DistinctStarts(o.sweeps);
    if (o.LastStart() <= distinct)
        return "";
    const std::string reach = o.firstStart == 1 ? "option '--starts' asks for " + std::to_string(o.starts) + " Starts"
                                                : "options '--first-start' and '--starts' reach start " +
                                                      std::to_string(o.LastStart());
    const std::string fewer = o.firstStart > 1 ? "Starts up to " + std::to_string(distinct)
                              : distinct == 1  ? std::string("one Start")
                                               : "at most " + std::to_string(distinct) + " Starts";
    const std::string evenSweeps = distinct < MostDistinctStarts ? "an even --sweeps (" +
                                                                       std::to_string(MostDistinctStarts) +
                                                                       " different Starts), "
                                                                 : "";
    return reach + ", more than " + StartsText(distinct) + " that --sweeps " + std::to_string(o.sweeps) +
           " gives (start " + std::to_string(distinct + 1) + " would repeat start 1 exactly): use " + evenSweeps +
           fewer + ", or more runs with other --seed values";
}

// The rules between options, once every value is read.
std::string CheckCombinations(BatchOptions& o, bool discardGiven, bool frameEveryGiven)
{
    if (o.temperatures.empty())
        o.temperatures.push_back(DefaultTemperature);
    o.temperature = o.temperatures.front();
    o.start = StartKindAt(o.startChoice, o.temperature);
    // A scan's output is its table; rows, frames and snapshots of several
    // runs would need names or columns that a single run does not have.
    if (o.temperatures.size() > 1) {
        if (!o.summary)
            return "option '--temperature' with several temperatures needs --summary";
        if (!o.snapshotPath.empty())
            return "option '--snapshot' takes a single temperature, not a scan";
        if (!o.framesPath.empty())
            return "option '--frames' takes a single temperature, not a scan";
        if (!o.chainsPath.empty())
            return "option '--chains' takes a single temperature, not a scan";
        if (!o.chainsPath.empty())
            return "option '--chains' takes a single temperature, not a scan";
    }
    if (discardGiven && !o.Analysed())
        return "option '--discard' needs --summary or --chains";
    if (frameEveryGiven && o.framesPath.empty())
        return "option '--frame-every' needs --frames";
    if (o.framesPerDecade != 0 && o.framesPath.empty())
        return "option '--frames-per-decade' needs --frames";
    if (o.framesPerDecade != 0 && frameEveryGiven)
        return "options '--frame-every' and '--frames-per-decade' do not go together";
    if (o.framesReplace && o.framesPath.empty())
        return "option '--frames-replace' needs --frames";
    if (!discardGiven)
        o.discard = o.sweeps / DefaultDiscardDivisor;
    if (o.discardAuto)
        o.discard = 0;   // every sweep is recorded; the analysis makes the cut
    if (o.Analysed() && o.discard >= o.sweeps) {
        if (discardGiven)
            return "option '--discard' wants fewer than the " + std::to_string(o.sweeps) +
                   " sweeps of --sweeps, not " + Shown(std::to_string(o.discard));
        return std::string("option ") + (o.summary ? "'--summary'" : "'--chains'") +
               " needs at least one sweep (--sweeps is 0)";
    }
    return CheckRepeatedStarts(o);
}

// Words of text on lines of at most HelpWidth, all but the first indented
// by HelpIndent; "a ... b", "x = y", "M >= 1" and "250 x 250" stay on one line.
std::string Wrapped(const std::string& text, size_t firstColumn)
{
    std::istringstream in(text);
    std::vector<std::string> units;
    bool glueNext = false;
    for (std::string word; in >> word;) {
        const bool glue = word == "..." || word == "=" || word == ">=" || word == "x";
        if ((glue || glueNext) && !units.empty())
            units.back() += " " + word;
        else
            units.push_back(word);
        glueNext = glue;
    }
    std::string result;
    size_t column = firstColumn;
    for (size_t n = 0; n < units.size(); ++n) {
        if (n > 0 && column + 1 + units[n].size() > HelpWidth) {
            result += "\n" + std::string(HelpIndent, ' ');
            column = HelpIndent;
        } else if (n > 0) {
            result += ' ';
            ++column;
        }
        result += units[n];
        column += units[n].size();
    }
    return result;
}
}  // namespace

BatchParseResult ParseBatchArguments(const std::vector<std::string>& arguments)
{
    BatchParseResult result;
    bool discardGiven = false, frameEveryGiven = false;
    CLI::App app("", "ising-batch");
    DefineOptions(app, result.options, result.error, discardGiven, frameEveryGiven);
    std::vector<std::string> checked = CheckValuePlaces(app, arguments, result.error);
    if (!result.error.empty())
        return result;
    std::reverse(checked.begin(), checked.end());   // CLI11 takes them from the back
    try {
        app.parse(checked);
    } catch (const CLI::ParseError& e) {
        if (result.error.empty())   // not one of ours: CLI11's own words
            result.error = "cannot read the command line: " + Shown(e.what());
        return result;
    }
    const std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
        const std::string& first = extras.front();
        result.error = first.rfind("-", 0) == 0 ? "unknown option " + Shown(first.substr(0, first.find('=')))
                                                : "unexpected argument " + Shown(first);
        return result;
    }
    if (!result.options.mergePaths.empty())
        for (const CLI::Option* option : app.get_options())
            if (option->count() > 0 && option->get_name() != MergeOption) {
                result.error = "option '--merge' takes no other option, not " + Shown(option->get_name());
                return result;
            }
    result.error = CheckCombinations(result.options, discardGiven, frameEveryGiven);
    return result;
}

std::string BatchHelpText()
{
    BatchOptions unused;
    std::string error;
    bool discardGiven = false, frameEveryGiven = false;
    CLI::App app("", "ising-batch");
    DefineOptions(app, unused, error, discardGiven, frameEveryGiven);
    std::string help = HelpIntroduction;
    for (const CLI::Option* option : app.get_options()) {
        std::string names = option->get_name(false, true);
        const size_t comma = names.find(',');
        if (comma != std::string::npos)
            names.replace(comma, 1, ", ");
        std::string head = "  " + names;
        if (option->get_items_expected_max() != 0)
            head += " " + option->get_type_name();
        head += head.size() + 1 < HelpIndent ? std::string(HelpIndent - head.size(), ' ')
                                             : "\n" + std::string(HelpIndent, ' ');
        help += head + Wrapped(option->get_description(), HelpIndent) + "\n";
    }
    return help;
}
