#include "BatchOptions.h"

#include "FrameSeries.h"
#include "LatticePicture.h"
#include "ParallelStarts.h"
#include "ShownText.h"
#include "StartDraws.h"

#include "LooksLikeOption.h"
#include "ModelSettings.h"
#include "RunControl.h"
#include "RunSettings.h"
#include "StartsText.h"
#include "ValueList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>

namespace {
constexpr long NoLimit = std::numeric_limits<long>::max();
constexpr size_t HelpWidth = 79;
constexpr size_t HelpIndent = 20;   // where the descriptions begin
constexpr const char* ShortOptions = "h";   // the letters of the options with one: -h
constexpr const char* MergeOption = "--merge";
constexpr const char* PartialOption = "--partial";
constexpr const char* PieceOption = "--piece";
// The default grid's temperatures rounded to this many parts of a degree,
// so that they are the doubles of the decimals they print as.
constexpr double GridRounding = 1e9;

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

std::string DefaultText(long value)
{
    return " (default " + std::to_string(value) + ")";
}

std::string Range(long minimum, long maximum)
{
    return std::to_string(minimum) + " ... " + std::to_string(maximum);
}

bool ReadCount(const char* name, const std::string& text, long minimum, long maximum, long& value, std::string& error)
{
    return ReadWholeNumber(name, text, minimum, maximum, value, error);
}

bool ReadCount(const char* name, const std::string& text, long minimum, long maximum, int& value, std::string& error)
{
    long read = 0;
    if (!ReadWholeNumber(name, text, minimum, maximum, read, error))
        return false;
    value = static_cast<int>(read);
    return true;
}

bool ReadName(const char* name, const std::string& text, const char* wanted, std::string& value, std::string& error)
{
    if (text.empty()) {
        error = "option " + Shown(name) + " needs " + wanted;
        return false;
    }
    value = text;
    return true;
}

// --piece K/N: two plain decimal counts, K below N; whether N is more than
// the run's pieces is a rule between options.
bool ReadPiece(const std::string& text, BatchOptions& o, std::string& error)
{
    const size_t slash = text.find('/');
    long piece = 0, pieces = 0;
    std::string unused;
    if (slash == std::string::npos ||
        !ReadWholeNumber(PieceOption, text.substr(0, slash), 0, NoLimit, piece, unused) ||
        !ReadWholeNumber(PieceOption, text.substr(slash + 1), 0, NoLimit, pieces, unused)) {
        error = std::string("option '") + PieceOption + "' wants K/N, two whole numbers (the K-th of N shares, "
                "K from 0), not " + Shown(text);
        return false;
    }
    if (pieces < 1) {
        error = std::string("option '") + PieceOption + "' wants at least one share (N in K/N), not " + Shown(text);
        return false;
    }
    if (piece >= pieces) {
        error = std::string("option '") + PieceOption + "' wants K below N (shares 0 ... " +
                std::to_string(pieces - 1) + "), not " + Shown(text);
        return false;
    }
    o.piece = piece;
    o.pieces = pieces;
    return true;
}

// One option of the command line, as the parse and the help see it.
struct OptionEntry {
    const char* name;        // "--sweeps"
    char shortName;          // 'h' for -h, or 0
    const char* valueName;   // what the help calls its value; nullptr: a flag
    // Reads one value (a flag: the empty text) into o; false with error set.
    bool (*read)(const std::string& text, BatchOptions& o, std::string& error);
    std::string (*help)();   // built when the help is, from the ranges and defaults in force
};

// In the order of the help. Plain data: nothing here runs before main.
constexpr OptionEntry Options[] = {
    {"--sweeps", 0, "N",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadCount("--sweeps", t, 0, MaxBatchSweeps, o.sweeps, e); },
     [] {
         return "sweeps after each Start, " + Range(0, MaxBatchSweeps) + " (default " +
                std::to_string(BatchOptions().sweeps) + ", with --summary " + std::to_string(DefaultSummarySweeps) + ")";
     }},
    {"--starts", 0, "K",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadCount("--starts", t, 1, MaxBatchStarts, o.starts, e); },
     [] {
         return "Starts one after another, " + Range(1, MaxBatchStarts) + DefaultText(BatchOptions().starts) +
                "; the random stream continues from one to the next, and a Start that would repeat an "
                "earlier one is refused (an odd --sweeps at --size " + std::to_string(DefaultLatticeSide) +
                " gives fewer than " + std::to_string(MostDistinctStarts) + " different Starts)";
     }},
    {"--first-start", 0, "F",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         return ReadCount("--first-start", t, 1, MaxBatchFirstStart, o.firstStart, e);
     },
     [] {
         return "the number of the first Start, " + Range(1, MaxBatchFirstStart) + DefaultText(BatchOptions().firstStart) +
                ": Starts F ... F+K-1 exactly as in one run of Starts 1 ... F+K-1, so that the pieces of one "
                "ensemble can run apart";
     }},
    {PieceOption, 0, "K/N",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadPiece(t, o, e); },
     [] {
         return std::string("make only the K-th (K from 0) of N near-equal shares of the run's pieces (each "
                            "Start at each point), the larger lattices weighing more, for an array job; its rows "
                            "are those Starts', a scan's share writes no table but its --chains file; then "
                            "--merge every share's chains file");
     }},
    {"--every", 0, "M",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadCount("--every", t, 1, NoLimit, o.every, e); },
     [] { return "a row every M sweeps, M >= 1" + DefaultText(BatchOptions().every); }},
    {TemperatureOption, 0, "T",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         return ReadTemperatureList(TemperatureOption, t, o.temperatures, e);
     },
     [] {
         return TemperatureHelp() +
                "; or several, for a scan: a list 2.0,2.2,2.4, ranges FROM:TO:STEP such as 1.5:4:0.25 "
                "(TO included when it falls on the grid), or both, no temperature twice; several need --summary";
     }},
    {SeedOption, 0, "S",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadSeed(SeedOption, t, o.seed, e); }, SeedHelp},
    {StartOption, 0, "KIND",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadStartChoice(StartOption, t, o.startChoice, e); },
     [] {
         return StartHelp() + "; a scan over temperatures or sizes starts each point auto unless --start is given, "
                              "a field scan hot";
     }},
    {SizeOption, 0, "L",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadSideList(SizeOption, t, o.sizes, e); },
     [] {
         return SizeHelp() + "; or several, for a scan, as for --temperature: 16,32,64 or 16:64:16, no size twice; "
                             "several need --summary";
     }},
    {FieldOption, 0, "H",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadFieldList(FieldOption, t, o.fields, e); },
     [] {
         return FieldHelp() + "; or several, for a field scan at one temperature, as for --temperature: "
                              "-1:1:0.05, or down, 1:-1:0.05; no field twice but with --continue; several need "
                              "--summary";
     }},
    {"--continue", 0, nullptr,
     [](const std::string&, BatchOptions& o, std::string&) { o.continueScan = true; return true; },
     [] {
         return std::string("in a field scan, begin each field from the lattice the field before it left "
                            "instead of afresh, for a hysteresis loop such as -1:1:0.1,0.9:-1:0.1; only with "
                            "several --field values");
     }},
    {UpdateOption, 0, "RULE",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadUpdateRule(UpdateOption, t, o.update, e); },
     UpdateHelp},
    {"--summary", 0, nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.summary = true; return true; },
     [] {
         return std::string(
             "instead of the rows, a table of each observable's mean, error, autocorrelation time tau "
             "(in sweeps), exact value for this lattice, tau's error and a note when the numbers cannot be "
             "trusted; per spin, k_B = 1; susceptibility is N (<m^2> - <|m|>^2) / T, susceptibility_full N <m^2> / T");
     }},
    {"--discard", 0, "N",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         o.discardAuto = t == "auto";
         return o.discardAuto || ReadCount("--discard", t, 0, MaxBatchSweeps, o.discard, e);
     },
     [] {
         static_assert(DefaultDiscardDivisor == 10, "the help says a tenth");
         return std::string("sweeps at the start of each Start left out of the summary, fewer than --sweeps, or "
                            "auto: chosen from each Start's data to keep the most independent samples (default: a "
                            "tenth of --sweeps); only with --summary or --chains");
     }},
    {"--snapshot", 0, "FILE",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadName("--snapshot", t, "a file name", o.snapshotPath, e); },
     [] {
         return std::string("write the final lattice as a picture, PNG if FILE ends in .png, else binary PBM "
                            "(x = i, y = j, black = spin 0) (default: none)");
     }},
    {"--cell", 0, "PIXELS",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         return ReadCount("--cell", t, MinCellPixels, MaxCellPixels, o.cell, e);
     },
     [] {
         return "each spin as a PIXELS x PIXELS square in pictures, " + Range(MinCellPixels, MaxCellPixels) +
                DefaultText(BatchOptions().cell);
     }},
    {"--frames", 0, "DIR",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadName("--frames", t, "a folder name", o.framesPath, e); },
     [] {
         return std::string("a PNG picture of the whole lattice for every Start's start configuration and every "
                            "M-th sweep, as DIR/start-KKKK-pass-PPPPPP.png (default: none)");
     }},
    {"--frame-every", 0, "M",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadCount("--frame-every", t, 1, NoLimit, o.frameEvery, e); },
     [] { return "a picture every M sweeps, M >= 1" + DefaultText(BatchOptions().frameEvery) + "; only with --frames"; }},
    {"--frames-per-decade", 0, "N",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         return ReadCount("--frames-per-decade", t, 1, MaxFramesPerDecade, o.framesPerDecade, e);
     },
     [] {
         return "instead of every M-th sweep, pictures spaced evenly in the logarithm of the sweeps, N a decade, " +
                Range(1, MaxFramesPerDecade) +
                ": the start, the first sweep at or after each 10^(k/N) and the last; only with --frames";
     }},
    {"--frames-replace", 0, nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.framesReplace = true; return true; },
     [] {
         return std::string("replace the frames of an earlier run in DIR once the new series is complete "
                            "(without it, a DIR that holds frames this run would not write is refused); only "
                            "with --frames");
     }},
    {"--frame-label", 0, nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.frameLabel = true; return true; },
     [] {
         return std::string("draw the sweep and T (and L and H when not the defaults) into a band at the top left "
                            "of each frame, for movies; only with --frames");
     }},
    {"--chains", 0, "FILE",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadName("--chains", t, "a file name", o.chainsPath, e); },
     [] {
         return std::string("write each Start's analysis to FILE, once the last Start is done, for --merge; with "
                            "or without --summary, and in a scan every point's (not with --continue) "
                            "(default: none)");
     }},
    {MergeOption, 0, "FILE...",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         std::string path;
         if (!ReadName(MergeOption, t, "a file name", path, e))
             return false;
         o.mergePaths.push_back(path);
         return true;
     },
     [] {
         return std::string("run no Starts but print the --summary table of the Starts in these chains files, "
                            "pieces of one ensemble in any order (alone: no other option but --partial; with "
                            "--critical [--curves FILE], the table of one --critical run from its --chains "
                            "files); an ensemble missing pieces is refused");
     }},
    {PartialOption, 0, nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.partial = true; return true; },
     [] {
         return std::string("with --merge: take an ensemble that misses pieces all the same, and say on stderr "
                            "which Starts are missing");
     }},
    {"--reweight", 0, "FROM:TO:STEP",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         std::vector<double> grid;
         if (!ReadTemperatureList("--reweight", t, grid, e))
             return false;
         if (!std::is_sorted(grid.begin(), grid.end())) {
             e = "option '--reweight' wants its temperatures in ascending order, not " + Shown(t);
             return false;
         }
         o.reweight = grid;
         return true;
     },
     [] {
         return std::string("with --summary at one point in zero field: after the table, an empty line and a "
                            "table of the energy, specific heat, |m|, susceptibility and Binder cumulant at each "
                            "of these temperatures, reweighted from each Start's kept sweeps (far: too few "
                            "effective samples to trust); with --critical the grid of the crossings");
     }},
    {"--critical", 0, nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.critical = true; return true; },
     [] {
         return "instead of the summary, the critical temperature and exponents from finite-size scaling: every "
                "size of --size (at least " +
                std::to_string(FewestCriticalSizes) +
                ") run at the one --temperature T0, each Start reweighted to the --reweight grid (default T0-0.01 "
                "... T0+0.01 in steps of 0.001), Binder crossings and log-log fits with bootstrap errors over the "
                "Starts (at least " + std::to_string(FewestCriticalStarts) + "); zero field; T0 2.269 unless given";
     }},
    {"--curves", 0, "FILE",
     [](const std::string& t, BatchOptions& o, std::string& e) { return ReadName("--curves", t, "a file name", o.curvesPath, e); },
     [] {
         return std::string("with --critical: write each size's reweighted U, chi and |m| with their errors at every "
                            "grid temperature to FILE as CSV, for plotting (default: none)");
     }},
    {"--jobs", 0, "J",
     [](const std::string& t, BatchOptions& o, std::string& e) {
         return ReadCount("--jobs", t, MinParallelJobs, MaxParallelJobs, o.jobs, e);
     },
     [] {
         return "Starts run in J worker processes at once, " + Range(MinParallelJobs, MaxParallelJobs) +
                " (default: the processors available); output is the same for every J";
     }},
    {"--help", ShortOptions[0], nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.help = true; return true; },
     [] { return std::string("show this text"); }},
    {"--version", 0, nullptr, [](const std::string&, BatchOptions& o, std::string&) { o.version = true; return true; },
     [] { return std::string("show the program's version"); }},
};
constexpr size_t OptionCount = std::size(Options);

// The option an argument names ("--sweeps" or "-h"); OptionCount if none.
size_t FindOption(const std::string& name)
{
    for (size_t n = 0; n < OptionCount; ++n)
        if (name == Options[n].name ||
            (Options[n].shortName != 0 && name.size() == 2 && name[0] == '-' && name[1] == Options[n].shortName))
            return n;
    return OptionCount;
}

// The flag -letter names; OptionCount if none.
size_t ShortFlag(char letter)
{
    const size_t option = FindOption(std::string{'-', letter});
    return option != OptionCount && !Options[option].valueName ? option : OptionCount;
}

// What a missing value is called in a message, by the value's name in the help.
std::string WantedValue(const OptionEntry& option)
{
    const std::string type = option.valueName;
    if (type == "FILE" || type == "FILE...")
        return "a file name";
    if (type == "DIR")
        return "a folder name";
    return "a value";
}

// One value as the command line gives it, for the option at index option
// (a flag's: empty).
struct GivenValue {
    size_t option;
    std::string text;
};

// The arguments cut into options and their values, in order. Sets error at
// the first value out of place (and stops there), stray at the first
// argument that is no option.
std::vector<GivenValue> CutArguments(const std::vector<std::string>& arguments, std::string& error, std::string& stray)
{
    std::vector<GivenValue> values;
    const auto strayArgument = [&stray](const std::string& message) {
        if (stray.empty())
            stray = message;
    };
    for (size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        if (argument.rfind("-", 0) != 0) {
            strayArgument("unexpected argument " + Shown(argument));
            continue;
        }
        if (argument == "--") {   // no end of the options: nothing that follows could be an argument
            error = "unknown option " + Shown(argument);
            return values;
        }
        const size_t equals = argument.find('=');
        const bool joined = equals != std::string::npos;
        const std::string name = argument.substr(0, equals);
        const size_t option = FindOption(name);
        if (option == OptionCount) {
            // Short flags run together: -hh is -h -h, and -hx is -h, then an
            // unknown -x.
            size_t end = 1;
            for (; end < argument.size() && ShortFlag(argument[end]) != OptionCount; ++end)
                values.push_back({ShortFlag(argument[end]), ""});
            if (end == 1 || end < argument.size()) {
                const std::string rest = "-" + argument.substr(end);
                strayArgument("unknown option " + Shown(rest.substr(0, rest.find('='))));
            }
            continue;
        }
        const OptionEntry& entry = Options[option];
        if (!entry.valueName) {
            if (joined) {
                error = "option " + Shown(name) + " takes no value";
                return values;
            }
            values.push_back({option, ""});
            continue;
        }
        if (joined) {
            values.push_back({option, argument.substr(equals + 1)});
        } else if (n + 1 == arguments.size()) {
            error = "option " + Shown(name) + " needs " + WantedValue(entry);
            return values;
        } else if (LooksLikeOption(arguments[n + 1], ShortOptions)) {
            error = "option " + Shown(name) + " needs " + WantedValue(entry) + " before the next option " +
                    Shown(arguments[n + 1]);
            return values;
        } else {
            values.push_back({option, arguments[++n]});
        }
        if (std::strcmp(entry.name, MergeOption) == 0)   // each further file up to the next option
            while (n + 1 < arguments.size() && !LooksLikeOption(arguments[n + 1], ShortOptions))
                values.push_back({option, arguments[++n]});
    }
    return values;
}

std::string DistinctStartsText(long count)
{
    return count == 1 ? "the only Start" : "the " + std::to_string(count) + " different Starts";
}

// Empty unless a Start of the run would begin where an earlier Start of the
// ensemble began, and so repeat it exactly.
std::string CheckRepeatedStarts(const BatchOptions& o)
{
    // A Start through every field of a side (--continue) makes their sweeps.
    const long sweeps = o.continueScan ? o.sweeps * static_cast<long>(o.fields.size()) : o.sweeps;
    long distinct = MostDistinctStarts;
    int fewestAt = DefaultLatticeSide;
    for (const int side : o.sizes.empty() ? std::vector<int>{o.size} : o.sizes)
        if (const long atSide = DistinctStarts(sweeps, side); atSide < distinct) {
            distinct = atSide;
            fewestAt = side;
        }
    if (o.LastStart() <= distinct)
        return "";
    const std::string reach = o.firstStart == 1 ? "option '--starts' asks for " + std::to_string(o.starts) + " Starts"
                                                : "options '--first-start' and '--starts' reach " +
                                                      StartsText(o.LastStart(), o.LastStart());
    const std::string fewer = o.firstStart > 1 ? "Starts up to " + std::to_string(distinct)
                              : distinct == 1  ? std::string("one Start")
                                               : "at most " + std::to_string(distinct) + " Starts";
    // Only the window's side can give fewer (StartSpacing), and there an
    // even --sweeps gives every different Start.
    const std::string evenSweeps = distinct < MostDistinctStarts && fewestAt == DefaultLatticeSide ? "an even --sweeps (" +
                                                                       std::to_string(MostDistinctStarts) +
                                                                       " different Starts), "
                                                                 : "";
    const std::string atSide = fewestAt != DefaultLatticeSide ? " at --size " + std::to_string(fewestAt) : "";
    return reach + ", more than " + DistinctStartsText(distinct) + " that --sweeps " + std::to_string(o.sweeps) +
           atSide + " gives (" + StartsText(distinct + 1, distinct + 1) + " would repeat start 1 exactly): use " + evenSweeps +
           fewer + ", or more runs with other --seed values";
}

// Empty unless a scan (several values of the option, which the messages
// call by plural and singular) breaks a scan's rules. A scan's output is
// its table (and its chains file); rows, frames and snapshots of several
// runs would need names or columns that a single run does not have.
std::string CheckScan(const BatchOptions& o, size_t count, const char* option, const char* plural, const char* singular)
{
    if (count <= 1)
        return "";
    if (!o.summary)
        return std::string("option '") + option + "' with several " + plural + " needs --summary";
    const std::string single = std::string(" takes a single ") + singular + ", not a scan";
    if (!o.snapshotPath.empty())
        return "option '--snapshot'" + single;
    if (!o.framesPath.empty())
        return "option '--frames'" + single;
    return "";
}

// Empty unless --piece breaks its rules: not with --first-start (the share
// chooses its Starts), no more shares than pieces, and in a scan only with
// --chains, as the share's chains file is all it gives.
std::string CheckPiece(const BatchOptions& o, const bool (&given)[OptionCount])
{
    if (!given[FindOption(PieceOption)])
        return "";
    if (given[FindOption("--first-start")])
        return "options '--piece' and '--first-start' do not go together: the share chooses its own Starts";
    const long points = static_cast<long>(o.sizes.size() * o.temperatures.size() * o.fields.size());
    // A Start through every field of a side (--continue) is one piece.
    const long pieces = o.starts * (o.continueScan ? static_cast<long>(o.sizes.size()) : points);
    if (o.pieces > pieces)
        return "option '--piece' " + Shown(std::to_string(o.piece) + "/" + std::to_string(o.pieces)) + " cuts the run's " +
               std::to_string(pieces) + (pieces == 1 ? " piece" : " pieces") + " (a Start at a point each) into " +
               std::to_string(o.pieces) + " shares: give at most " + std::to_string(pieces);
    if (points > 1 && o.chainsPath.empty())
        return "option '--piece' in a scan needs --chains: the share's chains file is what it gives, for --merge";
    return "";
}

// Empty unless --critical, --reweight or --curves breaks their rules.
// --critical is a scan of sizes at one point each, made as --summary makes
// one; with it the grid is always set.
std::string CheckCritical(BatchOptions& o)
{
    if (!o.curvesPath.empty() && !o.critical)
        return "option '--curves' needs --critical";
    if (!o.critical) {
        if (o.reweight.empty())
            return "";
        if (!o.summary)
            return "option '--reweight' needs --summary or --critical";
        if (o.sizes.size() > 1 || o.temperatures.size() > 1 || o.fields.size() > 1)
            return "option '--reweight' takes a single point, not a scan (or use --critical)";
        if (o.field != 0)
            return "option '--reweight' needs zero field, not --field " + ShortestDecimal(o.field);
        return "";
    }
    if (o.sizes.size() < FewestCriticalSizes)
        return "option '--critical' needs at least " + std::to_string(FewestCriticalSizes) +
               " sizes (--size 16,32,64), not " + std::to_string(o.sizes.size());
    if (o.temperatures.size() > 1)
        return "option '--critical' takes a single --temperature (where the sizes are run), not a scan";
    if (o.fields.size() > 1 || o.field != 0)
        return "option '--critical' needs zero field";
    if (o.starts < FewestCriticalStarts)
        return "option '--critical' needs at least " + std::to_string(FewestCriticalStarts) +
               " Starts (--starts) at each size, for the bootstrap's errors";
    if (o.pieces > 0 && !o.curvesPath.empty())
        return "option '--curves' takes the whole run, not a share (--piece): give it to --merge --critical";
    for (const char* single : {"--snapshot", "--frames"})
        if ((std::strcmp(single, "--snapshot") == 0 ? o.snapshotPath : o.framesPath).size() > 0)
            return std::string("option '") + single + "' takes a single size, not --critical";
    if (o.reweight.empty())
        for (int k = -static_cast<int>(std::lround(CriticalGridHalfWidth / CriticalGridStep));
             k <= std::lround(CriticalGridHalfWidth / CriticalGridStep); ++k)
            o.reweight.push_back(std::round((o.temperature + k * CriticalGridStep) * GridRounding) / GridRounding);
    if (o.reweight.size() < FewestCriticalGridPoints)
        return "option '--reweight' with --critical needs at least " + std::to_string(FewestCriticalGridPoints) +
               " temperatures, not " + std::to_string(o.reweight.size());
    if (o.reweight.front() <= 0)
        return "option '--reweight' reaches temperature " + ShortestDecimal(o.reweight.front()) + ", not above 0";
    o.summary = true;
    return "";
}

// The rules between options, once every value is read; given[n] says
// whether Options[n] was.
std::string CheckCombinations(BatchOptions& o, const bool (&given)[OptionCount])
{
    if (o.temperatures.empty())
        o.temperatures.push_back(o.critical ? CriticalDefaultTemperature : DefaultTemperature);
    o.temperature = o.temperatures.front();
    if (o.sizes.empty())
        o.sizes.push_back(DefaultLatticeSide);
    o.size = o.sizes.front();
    if (o.fields.empty())
        o.fields.push_back(DefaultField);
    o.field = o.fields.front();
    // A scan over temperatures or sides crosses Tc or sits below it, where a
    // hot start may stay striped: it starts each point auto unless told. A
    // field scan keeps hot, which favours neither sign of the field.
    if (!given[FindOption(StartOption)] && (o.temperatures.size() > 1 || o.sizes.size() > 1) && o.fields.size() == 1)
        o.startChoice = StartChoice::Auto;
    o.start = StartKindAt(o.startChoice, o.temperature);
    if (const std::string critical = CheckCritical(o); !critical.empty())
        return critical;
    // Either a temperature or a field scan: a table has one column of points.
    if (o.temperatures.size() > 1 && o.fields.size() > 1)
        return "options '--temperature' and '--field' cannot both scan: give one of them a single value";
    for (const std::string& scan : {CheckScan(o, o.temperatures.size(), TemperatureOption, "temperatures", "temperature"),
                                    CheckScan(o, o.sizes.size(), SizeOption, "sizes", "size"),
                                    CheckScan(o, o.fields.size(), FieldOption, "fields", "field")})
        if (!scan.empty())
            return scan;
    if (o.continueScan && o.fields.size() < 2)
        return "option '--continue' needs a field scan (several --field values)";
    // A field's Starts in a loop begin from the field before, not as a run
    // at that field would: they are no ensemble of the field's own, which
    // is what a chains file holds and a merge pools.
    if (o.continueScan && !o.chainsPath.empty())
        return "option '--chains' takes no hysteresis loop (--continue): there each field's Starts begin from the "
               "field before, not as a run at that field, so they are no ensemble of their own to merge";
    // A field twice is the same runs twice, but for a loop that comes back
    // to it from the lattice of the fields between.
    for (auto later = o.fields.begin(); later != o.fields.end() && !o.continueScan; ++later)
        if (std::find(o.fields.begin(), later, *later) != later)
            return "option '--field' gives field " + ShortestDecimal(*later) +
                   " twice, which only a hysteresis loop (--continue) may";
    if (IsClusterRule(o.update))
        for (const double field : o.fields)
            if (field != 0)
                return std::string("option '--update' ") + UpdateRuleName(o.update) + " needs zero field, not --field " +
                       ShortestDecimal(field);
    const bool discardGiven = given[FindOption("--discard")];
    const bool frameEveryGiven = given[FindOption("--frame-every")];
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
    if (o.frameLabel && o.framesPath.empty())
        return "option '--frame-label' needs --frames";
    if (o.summary && !given[FindOption("--sweeps")])
        o.sweeps = DefaultSummarySweeps;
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
    // A scan's chains file names the whole scan's Starts, which a run of
    // later Starts alone does not know.
    if (o.sizes.size() * o.temperatures.size() * o.fields.size() > 1 && !o.chainsPath.empty() &&
        given[FindOption("--first-start")])
        return "option '--first-start' does not cut a scan's chains file, whose identity holds the whole scan's "
               "Starts: cut it with --piece";
    if (const std::string share = CheckPiece(o, given); !share.empty())
        return share;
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
    BatchOptions& o = result.options;
    std::string stray;
    const std::vector<GivenValue> values = CutArguments(arguments, result.error, stray);
    if (!result.error.empty())
        return result;
    bool given[OptionCount] = {};
    for (const GivenValue& value : values) {
        given[value.option] = true;
        if (!Options[value.option].read(value.text, o, result.error))
            return result;
    }
    if (!stray.empty()) {
        result.error = stray;
        return result;
    }
    if (given[FindOption(MergeOption)])
        for (size_t n = 0; n < OptionCount; ++n)
            if (given[n] && n != FindOption(MergeOption) && n != FindOption(PartialOption) &&
                n != FindOption("--critical") && n != FindOption("--curves")) {
                result.error = std::string("option '--merge' takes no other option, not ") + Shown(Options[n].name);
                return result;
            }
    if (given[FindOption(PartialOption)] && !given[FindOption(MergeOption)]) {
        result.error = "option '--partial' is only for --merge";
        return result;
    }
    if (given[FindOption(MergeOption)]) {   // the files give the rest
        if (!o.curvesPath.empty() && !o.critical)
            result.error = "option '--curves' needs --critical";
        return result;
    }
    result.error = CheckCombinations(o, given);
    return result;
}

std::string BatchHelpText()
{
    std::string help = HelpIntroduction;
    for (const OptionEntry& option : Options) {
        std::string head = "  ";
        if (option.shortName != 0)
            head += std::string("-") + option.shortName + ", ";
        head += option.name;
        if (option.valueName)
            head += std::string(" ") + option.valueName;
        head += head.size() + 1 < HelpIndent ? std::string(HelpIndent - head.size(), ' ')
                                             : "\n" + std::string(HelpIndent, ' ');
        help += head + Wrapped(option.help(), HelpIndent) + "\n";
    }
    return help;
}
