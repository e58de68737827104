// ising-batch's command line as ParseBatchArguments reads it: what a good
// command line stores, and which fault a command line with several is
// refused for. The parse keeps no process-wide state, so there is none to
// reset between tests.
#include "BatchOptions.h"

#include "ModelChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Brackets each argument on its own, so that an empty argument, or one with blanks in it, can be
// told apart in a failure message: "--size" and "16" show as [--size] [16].
std::string Shown(const std::vector<std::string>& arguments)
{
    std::string shown;
    for (const std::string& a : arguments)
        shown += "[" + a + "] ";
    return shown;
}

// For command lines that must parse. The check is an EXPECT because gtest's ASSERT macros return
// without a value and so cannot stand in a function that returns one. After a refusal the test
// therefore goes on with whatever options came back, and the failure naming the command line is
// the one to read first.
BatchOptions Parsed(const std::vector<std::string>& arguments)
{
    const BatchParseResult result = ParseBatchArguments(arguments);
    EXPECT_EQ(result.error, "") << Shown(arguments);
    return result.options;
}

// Holds the pairing of each list with its single value: size is the front of sizes and field the
// front of fields, by default as well as for a list typed in any order.
TEST(BatchOptionsTest, ModelChoicesDefaultToTheWindowsAndStoreTheFirstOfTheirLists)
{
    const BatchOptions none = Parsed({});
    EXPECT_EQ(none.sizes, std::vector<int>{DefaultLatticeSide});
    EXPECT_EQ(none.size, DefaultLatticeSide);
    EXPECT_EQ(none.fields, std::vector<double>{DefaultField});
    EXPECT_EQ(none.field, DefaultField);
    EXPECT_FALSE(none.continueScan);
    EXPECT_EQ(none.update, DefaultUpdateRule);

    // What one command line must store. The single values size and field have no column, as they
    // are checked against the front of their lists.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<int> sizes;
        std::vector<double> fields;
        UpdateRule update;
        bool continueScan;
    };
    const UpdateRule heatBath = UpdateRule::HeatBath;
    // The defaults stand here as plain numbers, side 250 and field 0, so a change of either
    // constant shows up in these rows. A range stops at the last step that does not pass TO:
    // 8:20:5 gives 8, 13 and 18, since 23 is beyond 20, and the 64 after the comma is then added.
    const Case cases[] = {
        {{"--size", "16"}, {16}, {0}, heatBath, false},
        {{"--size", "4"}, {4}, {0}, heatBath, false},
        {{"--size=1024"}, {1024}, {0}, heatBath, false},
        {{"--size", "16,32,64", "--summary"}, {16, 32, 64}, {0}, heatBath, false},
        {{"--size", "16:64:16", "--summary"}, {16, 32, 48, 64}, {0}, heatBath, false},
        {{"--size", "8:20:5,64", "--summary"}, {8, 13, 18, 64}, {0}, heatBath, false},
        {{"--size", "16", "--size", "32"}, {32}, {0}, heatBath, false},   // the last counts
        {{"--field", "0.25"}, {250}, {0.25}, heatBath, false},
        {{"--field", "-1.5e-1"}, {250}, {-0.15}, heatBath, false},
        {{"--field", "+2"}, {250}, {2}, heatBath, false},
        {{"--field", "-1:1:0.5", "--summary"}, {250}, {-1, -0.5, 0, 0.5, 1}, heatBath, false},
        {{"--field", "0.3:0.1:0.1", "--summary"}, {250}, {0.3, 0.2, 0.1}, heatBath, false},   // down, as typed
        // -0.9 + 3 * 0.3 is a little below 0: rounded, it is 0, not -0.
        {{"--field", "-0.9:0.9:0.3", "--summary"}, {250}, {-0.9, -0.6, -0.3, 0, 0.3, 0.6, 0.9}, heatBath, false},
        {{"--field", "-0"}, {250}, {0}, heatBath, false},
        {{"--field", "-1:1:1,0:-1:1", "--summary", "--continue"}, {250}, {-1, 0, 1, 0, -1}, heatBath, true},
        {{"--update", "heat-bath"}, {250}, {0}, heatBath, false},
        {{"--update", "wolff"}, {250}, {0}, UpdateRule::Wolff, false},
        {{"--update=swendsen-wang", "--field", "0"}, {250}, {0}, UpdateRule::SwendsenWang, false},
        {{"--update", "wolff", "--size", "32,64", "--temperature", "2:3:0.5", "--summary"},
         {32, 64}, {0}, UpdateRule::Wolff, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.arguments));
        const BatchOptions o = Parsed(c.arguments);
        EXPECT_EQ(o.sizes, c.sizes);
        EXPECT_EQ(o.size, c.sizes.front());
        // Vectors of doubles compare exactly, so every point of a range must be the double its
        // decimal literal gives. Plain arithmetic would miss that: -0.9 + 2 * 0.3 comes out as
        // -0.30000000000000004, which is not the -0.3 in the table.
        EXPECT_EQ(o.fields, c.fields);
        EXPECT_EQ(o.field, c.fields.front());
        // -0 == 0 is true, so the comparison of the lists cannot see a negative zero; only the
        // sign bit tells them apart.
        for (const double field : o.fields)
            EXPECT_FALSE(field == 0 && std::signbit(field)) << "-0 in a list, which a table would show as -0";
        EXPECT_EQ(o.update, c.update);
        EXPECT_EQ(o.continueScan, c.continueScan);
    }
}

// The start a run's points begin from: hot for a single run and a field
// scan unless told, auto for a scan over temperatures or sides, and always
// what --start gives.
TEST(BatchOptionsTest, ScansOverTemperaturesOrSidesStartAutoUnlessTold)
{
    // choice is the option as stored, first the kind it comes to for the run's first point. They
    // differ only for auto, which must be settled as hot or cold by the temperature.
    struct Case {
        std::vector<std::string> arguments;
        StartChoice choice;
        StartKind first;   // the kind at the first temperature
    };
    // In these rows auto means cold at 1.5, 2 and 2.5's lower neighbours tried here, and hot at 3
    // and at the default temperature. The first temperature as typed decides, not the lowest:
    // 3,1.5 starts hot. A field scan keeps the hot start even when sides are scanned with it, as
    // the last row shows.
    const Case cases[] = {
        {{}, StartChoice::Hot, StartKind::Hot},
        {{"--temperature", "1.5"}, StartChoice::Hot, StartKind::Hot},
        {{"--temperature", "1.5", "--start", "auto"}, StartChoice::Auto, StartKind::Cold},
        {{"--summary", "--temperature", "1.5:3.5:0.1"}, StartChoice::Auto, StartKind::Cold},
        {{"--summary", "--temperature", "3,1.5"}, StartChoice::Auto, StartKind::Hot},
        {{"--summary", "--temperature", "1.5,3", "--start", "hot"}, StartChoice::Hot, StartKind::Hot},
        {{"--summary", "--start", "cold", "--temperature", "2.5,3"}, StartChoice::Cold, StartKind::Cold},
        {{"--summary", "--size", "16,32", "--temperature", "2"}, StartChoice::Auto, StartKind::Cold},
        {{"--summary", "--size", "16,32"}, StartChoice::Auto, StartKind::Hot},
        {{"--summary", "--field", "-1:1:0.5", "--temperature", "2"}, StartChoice::Hot, StartKind::Hot},
        {{"--summary", "--field", "-1,1", "--size", "16,32", "--temperature", "2"}, StartChoice::Hot, StartKind::Hot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.arguments));
        const BatchOptions o = Parsed(c.arguments);
        EXPECT_EQ(o.startChoice, c.choice);
        EXPECT_EQ(o.start, c.first);
    }
}

// Sweeps a Start and the discard they default to: the window's 1000 for
// rows, DefaultSummarySweeps for the summary's table, what --sweeps gives
// in either.
TEST(BatchOptionsTest, TheSummaryRunsLongerUnlessSweepsAreGiven)
{
    // Both numbers are those in force after the parse, whether they were typed or filled in.
    struct Case {
        std::vector<std::string> arguments;
        long sweeps, discard;
    };
    // A discard that is not given follows the sweeps in force, at a tenth of them: 1000 gives 100
    // and 300 gives 30. One that is given stays, like the 7. The row with --sweeps before
    // --summary shows that the order of the two does not matter, so the default can only be chosen
    // once all arguments are read.
    const Case cases[] = {
        {{}, 1000, 100},
        {{"--chains", "c"}, 1000, 100},
        {{"--summary"}, DefaultSummarySweeps, DefaultSummarySweeps / DefaultDiscardDivisor},
        {{"--summary", "--chains", "c"}, DefaultSummarySweeps, DefaultSummarySweeps / DefaultDiscardDivisor},
        {{"--summary", "--discard", "7"}, DefaultSummarySweeps, 7},
        {{"--summary", "--sweeps", "1000"}, 1000, 100},
        {{"--sweeps", "300", "--summary"}, 300, 30},
        {{"--summary", "--temperature", "2,3"}, DefaultSummarySweeps, DefaultSummarySweeps / DefaultDiscardDivisor},
    };
    // Were the two defaults equal, the rows below could not tell which of them the parse had
    // picked.
    EXPECT_GT(DefaultSummarySweeps, BatchOptions().sweeps);
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.arguments));
        const BatchOptions o = Parsed(c.arguments);
        EXPECT_EQ(o.sweeps, c.sweeps);
        EXPECT_EQ(o.discard, c.discard);
    }
}

// Values of other options that the rewritten parse must read as before.
TEST(BatchOptionsTest, RepeatedOptionsShortOptionsAndFilesAreReadAsGiven)
{
    // The number and the auto flag must change together, in both orders: a number after auto
    // clears the flag, and auto after a number sets the number back to 0.
    const BatchOptions discard = Parsed({"--summary", "--discard", "auto", "--discard", "5"});
    EXPECT_FALSE(discard.discardAuto);   // the last --discard counts, here a number
    EXPECT_EQ(discard.discard, 5);
    const BatchOptions automatic = Parsed({"--summary", "--discard", "5", "--discard=auto"});
    EXPECT_TRUE(automatic.discardAuto);
    EXPECT_EQ(automatic.discard, 0);
    // A repeated list replaces the earlier one and is not added to it. The rule that several
    // temperatures need --summary looks at the final list too, or this command line without
    // --summary would be refused.
    EXPECT_EQ(Parsed({"--temperature", "2,3", "--temperature", "1.5", "--seed=7", "--seed", "9"}).temperatures,
              std::vector<double>{1.5});
    // Short options may be run together behind one dash, and repeating one is no fault.
    EXPECT_TRUE(Parsed({"-hh"}).help);
    // Unlike the other options here, a second --merge adds to the list, and the order typed is
    // kept. After --merge even -x counts as a file name, although an unknown letter is refused
    // elsewhere.
    const BatchOptions merge = Parsed({"--merge", "a", "-x", "--merge=b", "c"});
    EXPECT_EQ(merge.mergePaths, (std::vector<std::string>{"a", "-x", "b", "c"}));
    // With the equals sign the value may look like an option. As a separate argument the same text
    // would be taken for the next option and the missing file name reported.
    EXPECT_EQ(Parsed({"--snapshot=--sweeps"}).snapshotPath, "--sweeps");
}

// Which fault is named when a command line has several: a value's place
// before a value, a value before an unknown option or argument, those
// before the rules between options.
TEST(BatchOptionsTest, TheFirstFaultOfTheFirstKindIsNamed)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The bad value that many rows share. A row expecting this text shows that the value is named
    // ahead of the row's other fault.
    const std::string badSweeps = "option '--sweeps' wants a whole number 0 ... 500000, not 'x'";
    // Most rows hold two faults, and the expected text shows which wins, often not the one typed
    // first. The last row breaks two rules between options, as --discard also lacks --summary, and
    // the zero-field rule is named. For joined short options, a bad letter after a good one is
    // named alone (-hx gives -x), while a bad first letter brings the whole argument (-xh).
    const Case cases[] = {
        {{"--bogus", "--sweeps", "x"}, badSweeps},
        {{"stray", "--sweeps", "x"}, badSweeps},
        {{"--sweeps", "x", "--help=yes"}, "option '--help' takes no value"},
        {{"--sweeps", "x", "--every"}, "option '--every' needs a value"},
        {{"--sweeps", "x", "--"}, "unknown option '--'"},
        {{"stray", "--bogus"}, "unexpected argument 'stray'"},
        {{"--bogus=3", "stray"}, "unknown option '--bogus'"},
        {{"--sweep", "5"}, "unknown option '--sweep'"},   // no abbreviations
        {{"-hx"}, "unknown option '-x'"},
        {{"-xh"}, "unknown option '-xh'"},
        {{"-hh=3"}, "unknown option '-'"},
        {{"-5"}, "unknown option '-5'"},
        {{"--merge", "a", "--jobs", "2", "--sweeps", "5"}, "option '--merge' takes no other option, not '--sweeps'"},
        {{"--merge", "a", "-h"}, "option '--merge' takes no other option, not '--help'"},
        {{"--merge", "a", "--size", "16"}, "option '--merge' takes no other option, not '--size'"},
        {{"--merge", "a", "--sweeps", "x"}, badSweeps},
        {{"--temperature", "2,3", "--starts", "2000"}, "option '--starts' wants a whole number 1 ... 1000, not '2000'"},
        {{"--field", "0.5,1", "--temperature", "2,3", "--update", "wolff"},
         "options '--temperature' and '--field' cannot both scan: give one of them a single value"},
        {{"--field", "0.5", "--update", "wolff", "--continue"},
         "option '--continue' needs a field scan (several --field values)"},
        {{"--field", "0.5", "--update", "wolff", "--discard", "5"}, "option '--update' wolff needs zero field, not --field 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.arguments));
        // Calls the parse directly, since Parsed would report the expected error as a failure.
        EXPECT_EQ(ParseBatchArguments(c.arguments).error, c.error);
    }
}
}  // namespace

// --critical's grid by default: T0 - 0.01 ... T0 + 0.01 in steps of 0.001,
// each the double of its decimal; T0 2.269 unless given; and the summary's
// statistics without rows.
namespace {
// Checks the grid that is filled in when --reweight is absent, then that a typed one replaces it
// whole.
TEST(BatchOptionsTest, CriticalGridByDefault)
{
    const struct {
        std::vector<std::string> arguments;
        double t0;
    } cases[] = {
        {{"--critical", "--size", "16,32,64", "--starts", "8"}, 2.269},
        {{"--critical", "--size", "16,32,64", "--starts", "8", "--temperature", "2.3"}, 2.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.arguments));
        const BatchParseResult parsed = ParseBatchArguments(c.arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.temperature, c.t0);
        EXPECT_TRUE(parsed.options.summary);
        // 0.02 / 0.001 + 1 = 21 points, both ends counted. An ASSERT, because the loop below
        // indexes all 21.
        ASSERT_EQ(parsed.options.reweight.size(), 21u);
        for (size_t k = 0; k < 21; ++k) {
            char decimal[32];
            // Rounds the sum to three decimals and reads it back, which gives the double of that
            // decimal: for T0 2.269, k = 0 is 2.259, k = 10 is 2.269 and k = 20 is 2.279. The grid
            // must match exactly, so points built by adding up steps without rounding could fail.
            std::snprintf(decimal, sizeof decimal, "%.3f", c.t0 - 0.01 + 0.001 * static_cast<double>(k));
            EXPECT_EQ(parsed.options.reweight[k], std::strtod(decimal, nullptr)) << "point " << k;
        }
    }
    // A grid given is the grid.
    const BatchParseResult given = ParseBatchArguments({"--critical", "--size", "8,12,16", "--starts", "8",
                                                        "--reweight", "2.2:2.3:0.01"});
    ASSERT_EQ(given.error, "");
    // 2.2 to 2.3 in steps of 0.01 is 11 points. In doubles (2.3 - 2.2) / 0.01 is a little below
    // 10, so a count that simply cut off the fraction would lose the last point; the check of
    // back() would catch that.
    EXPECT_EQ(given.options.reweight.size(), 11u);
    EXPECT_EQ(given.options.reweight.back(), 2.3);
}
}  // namespace
