// Reweighting and finite-size scaling as ising-batch's users meet them:
// --reweight's table after the summary against the exact torus and against
// runs made at its temperatures; --critical's table, the same for every
// --jobs and from merged pieces; bad command lines refused before any work.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
// One table row's numbers and its note. A number stays NAN when its field is empty or its table
// has no such column, so std::isfinite tells whether an exact value was given. A comparison such
// as EXPECT_LT with NAN in it fails rather than passing unnoticed.
struct Cell {
    double mean = NAN, error = NAN, exact = NAN, effective = NAN;
    std::string note;
};

// An empty field must not read as 0, which is what strtod alone would return for it; a missing
// exact value would then look like a real one.
double Number(const std::string& text)
{
    return text.empty() ? NAN : std::strtod(text.c_str(), nullptr);
}

// The summary's rows by observable, and the reweighted table's by
// temperature, then observable, as the text after the empty line has them.
struct Tables {
    // Keyed by the observable's name as printed.
    std::map<std::string, Cell> summary;
    // The outer key is the temperature's printed text, not a number, so a lookup needs the tool's
    // own spelling: 2.0 is found under "2".
    std::map<std::string, std::map<std::string, Cell>> reweighted;
    // Stays empty when the output has no second table.
    std::string reweightedHeader;
};

// Walks the output in two stages: summary rows up to the first empty line, then the second table's
// header and rows. Rows without exactly seven fields are skipped silently, so callers check with
// count or size that what they need is there.
Tables ReadTables(const std::string& out)
{
    Tables t;
    const std::vector<std::string> lines = Lines(out);
    size_t n = 1;
    for (; n < lines.size() && !lines[n].empty(); ++n) {
        // Columns 3 and 5 of the summary are not kept. The summary has no column read as effective
        // samples, so that member is set to NAN.
        const std::vector<std::string> f = Fields(lines[n]);
        if (f.size() == 7)
            t.summary[f[0]] = {Number(f[1]), Number(f[2]), Number(f[4]), NAN, f[6]};
    }
    // Without an empty line n stops at lines.size(), and empty output leaves n at 1; both end
    // here, before lines[n + 1] could be read out of range.
    if (n + 1 >= lines.size())
        return t;
    t.reweightedHeader = lines[n + 1];
    for (size_t k = n + 2; k < lines.size(); ++k) {
        // Here the temperature comes first, which moves every value one column on from the
        // summary's: the mean is field 2, not 1.
        const std::vector<std::string> f = Fields(lines[k]);
        if (f.size() == 7)
            t.reweighted[f[0]][f[1]] = {Number(f[2]), Number(f[3]), Number(f[4]), Number(f[5]), f[6]};
    }
    return t;
}

// The observables that both tables carry and the tests compare; the names must match the printed
// ones, as they serve as map keys.
const char* const Reweighted[] = {"energy", "specific_heat", "abs_magnetisation", "susceptibility", "binder_cumulant"};

// A small Wolff run on 16 x 16 near Tc, long enough for small errors.
std::vector<std::string> SummaryAt(const std::string& temperature, std::vector<std::string> more = {})
{
    std::vector<std::string> arguments = {"--summary", "--size", "16", "--update", "wolff", "--sweeps", "40000",
                                          "--starts", "4", "--temperature", temperature, "--jobs", "1"};
    // The extras go last, so a caller can add an option with its value without knowing the common
    // ones.
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Checks one reweighted run in two ways: against exact values, which would show an error shared by
// all runs, and against separate runs at each target, which also cover observables without an
// exact value.
TEST_F(BatchToolTest, ReweightedValuesAgreeWithTheExactTorusAndWithRunsThere)
{
    // The range includes both ends: 2.25, 2.3 and 2.35, hence three temperatures below. The middle
    // one is the run's own and has its own test.
    const Outcome run = Run(SummaryAt("2.3", {"--reweight", "2.25:2.35:0.05"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const Tables t = ReadTables(run.out);
    EXPECT_EQ(t.reweightedHeader, "temperature,observable,mean,error,exact,effective_samples,note");
    ASSERT_EQ(t.reweighted.size(), 3u) << run.out;
    for (const char* target : {"2.25", "2.35"}) {
        SCOPED_TRACE(std::string("reweighted to ") + target);
        ASSERT_EQ(t.reweighted.count(target), 1u) << run.out;
        const auto& at = t.reweighted.at(target);
        // The torus's exact energy and specific heat at this side.
        for (const char* exact : {"energy", "specific_heat"}) {
            SCOPED_TRACE(exact);
            const Cell& c = at.at(exact);
            // A NAN error is caught here too, since NAN > 0 is false.
            ASSERT_TRUE(std::isfinite(c.exact) && c.error > 0) << run.out;
            // Four standard errors leave room for chance: with an error of 0.002 the mean may be
            // off by just under 0.008.
            EXPECT_LT(std::fabs(c.mean - c.exact), 4 * c.error);
        }
        // Every observable as a run made at the target gives it.
        const Outcome direct = Run(SummaryAt(target));
        // No --reweight here, so ReadTables fills only the summary of this run.
        ASSERT_EQ(direct.status, 0) << direct.err;
        const Tables d = ReadTables(direct.out);
        for (const char* observable : Reweighted) {
            SCOPED_TRACE(observable);
            const Cell& r = at.at(observable);
            ASSERT_EQ(d.summary.count(observable), 1u) << direct.out;
            const Cell& s = d.summary.at(observable);
            EXPECT_EQ(r.note, "");
            // Both means carry noise, so their errors are added in quadrature: 0.003 and 0.004
            // give 0.005, and the means may differ by just under 0.02.
            EXPECT_LT(std::fabs(r.mean - s.mean), 4 * std::hypot(r.error, s.error)) << r.mean << " " << s.mean;
            // Observables without an exact value hold NAN, which equals nothing, not even itself;
            // comparing them would always fail.
            if (std::isfinite(s.exact)) {
                EXPECT_DOUBLE_EQ(r.exact, s.exact);
            }
        }
    }
}

// With the target equal to the run's temperature, reweighting changes nothing, so both tables of
// the same output describe the same samples and can be held to much tighter bounds than two
// separate runs.
TEST_F(BatchToolTest, ReweightedToTheRunsOwnTemperatureGivesTheSummarysValues)
{
    const Outcome run = Run(SummaryAt("2.3", {"--reweight", "2.3"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const Tables t = ReadTables(run.out);
    ASSERT_EQ(t.reweighted.count("2.3"), 1u) << run.out;
    const auto& at = t.reweighted.at("2.3");
    for (const char* observable : Reweighted) {
        SCOPED_TRACE(observable);
        const Cell& r = at.at(observable);
        // The summary of the same run, not of a second one. Of its 40000 sweeps each of the 4
        // Starts keeps 36000, so the effective number expected is 144000.
        const Cell& s = t.summary.at(observable);
        // Every weight 1: all the kept sweeps count.
        EXPECT_DOUBLE_EQ(r.effective, 4 * 36000.0);
        EXPECT_EQ(r.note, "");
        // Means of the series themselves are the summary's but for the
        // jackknife's uneven last block; the variances and U differ by their
        // estimators' small biases only.
        const bool plainMean = std::string(observable) == "energy" || std::string(observable) == "abs_magnetisation";
        // The bound is relative, and the energy is negative, hence the fabs around the summary's
        // mean.
        if (plainMean)
            EXPECT_NEAR(r.mean, s.mean, 1e-6 * std::fabs(s.mean));   // the blocks need not split n evenly
        else
            EXPECT_LT(std::fabs(r.mean - s.mean), 0.5 * s.error) << r.mean << " " << s.mean;
        // The two errors are estimates themselves, so they need only agree to within half: for
        // 0.004 anything from 0.002 to 0.006 passes.
        EXPECT_NEAR(r.error, s.error, 0.5 * s.error);
    }
}

// Pieces with --chains carry each Start's grid: their merge prints both
// tables of one run; pieces reweighted to other temperatures are refused.
TEST_F(BatchToolTest, ReweightedPiecesMergeIntoOneRun)
{
    // Leaves out --starts and --reweight, as these are what differs between the whole run and its
    // pieces.
    const std::vector<std::string> common = {"--summary", "--size", "12", "--update", "wolff", "--sweeps", "2000",
                                             "--temperature", "2.3", "--jobs", "1"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const std::string a = folder_ + "/a.chains", b = folder_ + "/b.chains", other = folder_ + "/other.chains";
    // The reference: Starts 1 to 4 in one run. Below, a holds the first two and b, from
    // --first-start 3, the last two.
    const Outcome whole = Run(with({"--starts", "4", "--reweight", "2.25:2.35:0.05"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(Run(with({"--starts", "2", "--reweight", "2.25:2.35:0.05", "--chains", a})).status, 0);
    ASSERT_EQ(Run(with({"--first-start", "3", "--starts", "2", "--reweight", "2.25:2.35:0.05", "--chains", b})).status, 0);
    // The same range as the others but with step 0.1, so it has 2.25 and 2.35 without 2.3. It
    // holds Starts 3 and 4 as b does, which leaves the grid as its only difference from b.
    ASSERT_EQ(Run(with({"--first-start", "3", "--starts", "2", "--reweight", "2.25:2.35:0.1", "--chains", other})).status, 0);
    // Given in reverse order on purpose: the merge must not depend on the order of its files.
    const Outcome merged = Run({"--merge", b, a});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    // Equal outputs would also be equal if both lacked the second table, so its presence is
    // checked separately.
    EXPECT_NE(merged.out.find("\ntemperature,observable,"), std::string::npos);
    const Outcome mixed = Run({"--merge", a, other});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_EQ(mixed.out, "");
    EXPECT_NE(mixed.err.find("not all reweighted to the same temperatures"), std::string::npos) << mixed.err;
}

TEST_F(BatchToolTest, FarTemperaturesAreMarked)
{
    // Seven temperatures from 2.0 to 2.6, up to 0.3 away from the run's own. At side 32 the ends
    // are too far for its samples to cover.
    const Outcome run = Run({"--summary", "--size", "32", "--update", "wolff", "--sweeps", "4000", "--starts", "2",
                             "--temperature", "2.3", "--reweight", "2.0:2.6:0.1", "--jobs", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Tables t = ReadTables(run.out);
    ASSERT_EQ(t.reweighted.size(), 7u) << run.out;
    // Each of the 2 Starts keeps 3600 of its 4000 sweeps, 7200 in all, so a row is far below 720
    // effective samples.
    const double kept = 2 * 3600.0;
    int far = 0;
    for (const auto& [temperature, rows] : t.reweighted)
        for (const auto& [observable, c] : rows) {
            SCOPED_TRACE(temperature + " " + observable);
            // Compares two truth values, so it fails both for a missing mark and for a mark on a
            // row with enough samples.
            EXPECT_EQ(c.note == "far", c.effective < 0.1 * kept) << c.effective;
            far += c.note == "far";
        }
    // The run's own temperature is near, the ends of the range far.
    EXPECT_EQ(t.reweighted.at("2.3").at("energy").note, "");
    EXPECT_EQ(t.reweighted.at("2").at("energy").note, "far");
    EXPECT_EQ(t.reweighted.at("2.6").at("energy").note, "far");
    EXPECT_LT(far, 7 * 5);
}

// A small --critical run: three sizes, Wolff, a grid wide enough for the
// crossings of small lattices.
std::vector<std::string> CriticalRun(std::vector<std::string> more)
{
    // The grid has 25 steps of 0.01 from 2.15 to 2.4, so 26 temperatures, a number the curves test
    // relies on. The fixed seed lets runs with different --jobs or pieces be compared byte for
    // byte. Callers add --starts themselves.
    std::vector<std::string> arguments = {"--critical", "--size", "8,12,16", "--update", "wolff", "--sweeps", "3000",
                                          "--reweight", "2.15:2.4:0.01", "--seed", "7"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Compares the table and the curves file from one job and from three byte for byte, then checks
// the content once, on the first run's output.
TEST_F(BatchToolTest, CriticalTableIsTheSameForEveryJobs)
{
    const std::string curves1 = folder_ + "/curves1.csv", curves3 = folder_ + "/curves3.csv";
    const Outcome one = Run(CriticalRun({"--starts", "8", "--jobs", "1", "--curves", curves1}));
    ASSERT_EQ(one.status, 0) << one.err;
    const Outcome three = Run(CriticalRun({"--starts", "8", "--jobs", "3", "--curves", curves3}));
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(one.out, three.out);
    EXPECT_EQ(ReadFile(curves1), ReadFile(curves3));
    EXPECT_EQ(one.err, "");

    const std::vector<std::string> lines = Lines(one.out);
    // The header, four fitted quantities and a crossing for each of the two neighbouring pairs
    // among three sizes.
    ASSERT_EQ(lines.size(), 7u) << one.out;
    EXPECT_EQ(lines[0], "quantity,value,error,chi2_per_dof,dof,exact,off_in_errors");
    // Onsager's critical temperature of the square lattice, about 2.269185; the exponent ratios
    // below are the two-dimensional Ising model's 7/4, 1/8 and 1.
    const double exactTc = 2.0 / std::log(1.0 + std::sqrt(2.0));
    const struct {
        const char* name;
        double exact;
    } quantities[] = {{"tc", exactTc}, {"gamma_over_nu", 1.75}, {"beta_over_nu", 0.125}, {"inverse_nu", 1.0}};
    for (size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(quantities[q].name);
        const std::vector<std::string> f = Fields(lines[q + 1]);
        ASSERT_EQ(f.size(), 7u);
        EXPECT_EQ(f[0], quantities[q].name);
        EXPECT_NEAR(Number(f[5]), quantities[q].exact, 1e-5);
        // Small lattices and short runs, but near the truth all the same.
        EXPECT_GT(Number(f[2]), 0.0);
        EXPECT_LT(std::fabs(Number(f[6])), 4.0) << one.out;
    }
    // rfind with position 0 tests only the start of the line, so this reads as "begins with"; the
    // values after the sizes are left open.
    EXPECT_EQ(lines[5].rfind("crossing,8,12,", 0), 0u);
    EXPECT_EQ(lines[6].rfind("crossing,12,16,", 0), 0u);

    // The curves: a line per size and grid temperature, each curve's U
    // falling through the crossing region.
    const std::vector<std::string> curve = Lines(ReadFile(curves1));
    // One header and 26 temperatures for each of 3 sizes, 79 lines. The index arithmetic below
    // depends on this count, so a mismatch must stop the test here.
    ASSERT_EQ(curve.size(), 1u + 3u * 26u);
    EXPECT_EQ(curve[0], "size,temperature,binder,binder_error,susceptibility,susceptibility_error,"
                        "abs_magnetisation,abs_magnetisation_error,far");
    for (size_t s = 0; s < 3; ++s) {
        const std::vector<std::string> first = Fields(curve[1 + 26 * s]), last = Fields(curve[26 * (s + 1)]);
        SCOPED_TRACE("size " + first[0]);
        EXPECT_EQ(first[1], "2.15");
        EXPECT_EQ(last[1], "2.4");
        EXPECT_GT(Number(first[2]), Number(last[2]));
    }
}

// The run's chains file is a scan's, every Start with its grid: merged
// whole, or from its shares (--piece) in any order, it is the one run.
TEST_F(BatchToolTest, CriticalMergeOfPiecesIsOneRun)
{
    const std::string whole = folder_ + "/whole.chains", wholeCurves = folder_ + "/whole.csv";
    const Outcome one = Run(CriticalRun({"--starts", "8", "--jobs", "2", "--chains", whole, "--curves", wholeCurves}));
    ASSERT_EQ(one.status, 0) << one.err;
    // No sizes, seed or grid are given again: the merge has to take them from the chains file and
    // reach the same table.
    const Outcome fromWhole = Run({"--merge", whole, "--critical"});
    ASSERT_EQ(fromWhole.status, 0) << fromWhole.err;
    EXPECT_EQ(fromWhole.out, one.out);

    std::vector<std::string> shares;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("share " + std::to_string(k));
        shares.push_back(folder_ + "/share-" + std::to_string(k) + ".chains");
        // Every share gets the full run's arguments and differs only in k of "k/3" and its file,
        // so the three together make up the run.
        const Outcome share =
            Run(CriticalRun({"--starts", "8", "--jobs", "1", "--piece", std::to_string(k) + "/3", "--chains", shares.back()}));
        ASSERT_EQ(share.status, 0) << share.err;
        EXPECT_EQ(share.out, "");   // a share alone makes no table
        EXPECT_NE(share.err.find("no table: --merge --critical"), std::string::npos) << share.err;
    }
    const std::string curves = folder_ + "/curves.csv";
    // Neither ascending nor descending order, and the curves must match the whole run's file as
    // well as the table.
    const Outcome merged = Run({"--merge", shares[2], shares[0], shares[1], "--critical", "--curves", curves});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, one.out);
    EXPECT_EQ(ReadFile(curves), ReadFile(wholeCurves));

    // Each of these must fail with status 2 and nothing on standard output; the second names one
    // of its own input files as the output for the curves.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* message;
    } refused[] = {
        {"a share missing", {"--merge", shares[0], shares[1], "--critical"}, "in none of the chains files"},
        {"curves over a chains file", {"--merge", shares[0], shares[1], shares[2], "--critical", "--curves", shares[0]},
         "is the chains file"},
        {"curves of a share", {"--critical", "--size", "8,12,16", "--starts", "8", "--piece", "0/2", "--chains",
                               folder_ + "/x.chains", "--curves", folder_ + "/x.csv"}, "not a share"},
    };
    // Kept to show that the refused --curves has not overwritten or shortened the share it pointed
    // at.
    const std::string before = ReadFile(shares[0]);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile(shares[0]), before);

    // One point's chains file, or a scan of temperatures, is no --critical run's.
    const std::string point = folder_ + "/point.chains", scan = folder_ + "/scan.chains";
    ASSERT_EQ(Run({"--size", "8", "--sweeps", "100", "--summary", "--chains", point}).status, 0);
    // A valid scan, but over temperatures at one size, where --critical needs several sizes at one
    // temperature.
    ASSERT_EQ(Run({"--size", "8", "--temperature", "2.2,2.3", "--sweeps", "100", "--summary", "--chains", scan}).status, 0);
    const Outcome onePoint = Run({"--merge", point, "--critical"});
    EXPECT_EQ(onePoint.status, 2);
    EXPECT_NE(onePoint.err.find("holds one point"), std::string::npos) << onePoint.err;
    const Outcome temperatures = Run({"--merge", scan, "--critical"});
    EXPECT_EQ(temperatures.status, 2);
    EXPECT_NE(temperatures.err.find("no --critical run's"), std::string::npos) << temperatures.err;
}

// The first run names no --update and so gets the heat bath, as its warning says; the second
// differs only in asking for Wolff. Just the warning is tested, not the status or the table of
// these short runs.
TEST_F(BatchToolTest, CriticalWithTheHeatBathWarnsOfLargeErrors)
{
    const Outcome run = Run({"--critical", "--size", "4,6,8", "--sweeps", "400", "--starts", "8", "--reweight",
                             "1.8:2.8:0.05", "--jobs", "1"});
    EXPECT_NE(run.err.find("warning: --critical with --update heat-bath"), std::string::npos) << run.err;
    const Outcome wolff = Run({"--critical", "--size", "4,6,8", "--sweeps", "400", "--starts", "8", "--reweight",
                               "1.8:2.8:0.05", "--jobs", "1", "--update", "wolff"});
    EXPECT_EQ(wolff.err.find("warning"), std::string::npos) << wolff.err;
}

TEST_F(BatchToolTest, BadReweightAndCriticalCommandLinesAreRefused)
{
    // In the --critical cases the other required options are valid, so only the rule named in the
    // message is broken. For example, 2.2:2.3:0.05 gives 3 temperatures where 7 are needed, while
    // its sizes and Starts are enough.
    const struct {
        std::vector<std::string> arguments;
        const char* message;   // what the one line on stderr says
    } cases[] = {
        {{"--summary", "--reweight", "2.4:2.2:0.1"}, "--reweight"},
        {{"--summary", "--reweight", "2.2:2.4:0"}, "--reweight"},
        {{"--summary", "--reweight", "warm"}, "--reweight"},
        {{"--summary", "--reweight", "2.3,2.2"}, "ascending order"},
        {{"--reweight", "2.2:2.4:0.1"}, "needs --summary or --critical"},
        {{"--summary", "--temperature", "2.2,2.4", "--reweight", "2.3"}, "a single point"},
        {{"--summary", "--field", "0.1", "--reweight", "2.3"}, "zero field"},
        {{"--critical", "--size", "8,16", "--starts", "8"}, "at least 3 sizes"},
        {{"--critical", "--size", "8,12,16", "--starts", "4"}, "at least 8 Starts"},
        {{"--critical", "--size", "8,12,16", "--starts", "8", "--temperature", "2.2,2.3"}, "single --temperature"},
        {{"--critical", "--size", "8,12,16", "--starts", "8", "--reweight", "2.2:2.3:0.05"}, "at least 7 temperatures"},
        {{"--critical", "--size", "8,12,16", "--starts", "8", "--snapshot", "x.pbm"}, "--snapshot"},
        {{"--summary", "--curves", "c.csv"}, "'--curves' needs --critical"},
        {{"--merge", "a.chains", "--curves", "c.csv"}, "'--curves' needs --critical"},
    };
    for (const auto& c : cases) {
        // The whole command line, joined for the failure message, since the cases have no names.
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const Outcome run = Run(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Exactly one line, so a refusal neither repeats itself nor brings further messages with
        // it.
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(FolderEntries().empty());
}
}  // namespace
