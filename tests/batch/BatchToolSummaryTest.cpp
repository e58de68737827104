// The summary: one table with the exact values, agreeing with the rows and
// the exact solution, written whole or not at all.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// The summary's rows by observable: mean, error, tau, exact (as text).
std::map<std::string, std::vector<std::string>> SummaryRows(const std::string& out)
{
    std::map<std::string, std::vector<std::string>> rows;
    const auto lines = Lines(out);
    for (size_t n = 1; n < lines.size(); ++n) {
        const auto f = Fields(lines[n]);
        rows[f[0]] = std::vector<std::string>(f.begin() + 1, f.end());
    }
    return rows;
}

const char* const SummaryNames[] = {"energy",         "abs_magnetisation", "magnetisation_squared", "specific_heat",
                                    "susceptibility", "acceptance",        "susceptibility_full",   "binder_cumulant"};

bool IsNumber(const std::string& field)
{
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    return !field.empty() && *end == '\0' && std::isfinite(value);
}

// u(2.4) = -1.2039745 (Onsager's, as the physics check and the README give
// it: the 250 x 250 lattice's differs by 2e-12), Yang's m(2.0) =
// (1 - sinh(1)^-4)^(1/8) from its closed form; no exact m^2 (on a finite
// lattice it exceeds |m|^2 by m's variance). Every row has a finite mean;
// error, tau and tau_error are numbers, or all three empty with the note
// short; each row with a note has its line on stderr.
TEST_F(BatchToolTest, SummaryIsOneTableWithTheExactValuesWhereTheyExist)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<bool> hasExact;   // by SummaryNames
    };
    const Case cases[] = {
        {{"--summary", "--sweeps", "400", "--starts", "2"}, {true, false, false, true, false, false, false, false}},
        {{"--summary", "--sweeps", "400", "--temperature", "2.0", "--start", "cold"},
         {true, true, false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[4]);
        const Outcome o = Run(c.arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto lines = Lines(o.out);
        ASSERT_EQ(lines.size(), 9u) << o.out;
        EXPECT_EQ(lines[0], "observable,mean,error,tau,exact,tau_error,note");
        std::map<std::string, std::string> flagged;   // the rows of each note, in table order
        for (size_t n = 0; n < 8; ++n) {
            SCOPED_TRACE(SummaryNames[n]);
            const auto f = Fields(lines[n + 1]);
            ASSERT_EQ(f.size(), 7u) << lines[n + 1];
            EXPECT_EQ(f[0], SummaryNames[n]);
            EXPECT_TRUE(IsNumber(f[1])) << lines[n + 1];
            const bool estimated = IsNumber(f[2]) && IsNumber(f[3]) && IsNumber(f[5]);
            EXPECT_TRUE(estimated || (f[2] + f[3] + f[5]).empty()) << lines[n + 1];
            if (estimated) {
                EXPECT_GT(std::stod(f[2]), 0.0);
                EXPECT_GT(std::stod(f[3]), 0.0);
            } else {
                EXPECT_EQ(f[6], "short");
            }
            EXPECT_TRUE(f[6].empty() || f[6] == "short" || f[6] == "drift" || f[6] == "stuck") << f[6];
            EXPECT_EQ(!f[4].empty(), c.hasExact[n]) << lines[n + 1];
            if (!f[6].empty())
                flagged[f[6]] += std::string(flagged[f[6]].empty() ? "" : ", ") + SummaryNames[n];
        }
        std::string expectedNotices;   // a line for each note, its explanation after the rows
        for (const char* note : {"short", "drift", "stuck"})
            if (flagged.count(note))
                expectedNotices += std::string("ising-batch: ") + note + " (" + flagged[note] + "): ";
        const auto rows = SummaryRows(o.out);
        if (c.arguments.size() == 5) {
            EXPECT_NEAR(std::stod(rows.at("energy")[3]), -1.2039745, 1e-7);
        } else {
            const double yang = std::pow(1.0 - std::pow(std::sinh(1.0), -4.0), 0.125);
            EXPECT_NEAR(std::stod(rows.at("abs_magnetisation")[3]), yang, 1e-9);
        }
        // 360 sweeps are far too few for the magnetisation's tau: the
        // flagged rows say so, on one line for each note.
        EXPECT_NE(rows.at("abs_magnetisation")[5], "");
        std::string notices;
        for (const std::string& line : Lines(o.err))
            notices += line.substr(0, line.find(')') + 3);
        EXPECT_EQ(notices, expectedNotices) << o.err;
    }
}

// The summary's means are those of every sweep after the discarded ones of
// every Start, the rows' own numbers; --every changes nothing.
TEST_F(BatchToolTest, SummaryAgreesWithTheRows)
{
    constexpr int Sweeps = 600, Discarded = 100, Starts = 2;
    const Outcome rows = Run({"--sweeps", std::to_string(Sweeps), "--starts", std::to_string(Starts)});
    const Outcome summary = Run({"--summary", "--sweeps", std::to_string(Sweeps), "--starts", std::to_string(Starts),
                                 "--discard", std::to_string(Discarded)});
    const Outcome sparse = Run({"--summary", "--sweeps", std::to_string(Sweeps), "--starts", std::to_string(Starts),
                                "--discard", std::to_string(Discarded), "--every", "7"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(sparse.out, summary.out);
    double energy = 0, absM = 0, m2 = 0, accepted = 0;
    int count = 0;
    for (const std::string& line : Lines(rows.out)) {
        const auto f = Fields(line);
        if (f[0] == "start" || std::stoi(f[1]) <= Discarded)
            continue;
        energy += std::stod(f[6]);
        const double m = std::stod(f[7]);
        absM += std::fabs(m);
        m2 += m * m;
        accepted += std::stod(f[4]);
        ++count;
    }
    ASSERT_EQ(count, Starts * (Sweeps - Discarded));
    const auto table = SummaryRows(summary.out);
    // The rows' six decimals leave each term within 5e-7.
    EXPECT_NEAR(std::stod(table.at("energy")[0]), energy / count, 6e-7);
    EXPECT_NEAR(std::stod(table.at("abs_magnetisation")[0]), absM / count, 6e-7);
    EXPECT_NEAR(std::stod(table.at("magnetisation_squared")[0]), m2 / count, 1e-6);
    // Accepted flips are whole numbers: the mean to the table's ten digits.
    EXPECT_NEAR(std::stod(table.at("acceptance")[0]), accepted / count / 62500, 1e-10);
    // The default discard is a tenth of the sweeps.
    const Outcome byDefault = Run({"--summary", "--sweeps", "1000", "--starts", "2"});
    const Outcome tenth = Run({"--summary", "--sweeps", "1000", "--starts", "2", "--discard", "100"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, tenth.out);
    EXPECT_NE(byDefault.out, summary.out);

    // --discard auto: a cut of each Start's own, said on stderr; a cold
    // start at T = 3 relaxes within a few sweeps of the 2000, a hot one
    // below Tc not at all in them.
    for (const char* start : {"cold", "hot"}) {
        SCOPED_TRACE(start);
        const Outcome automatic = Run({"--summary", "--sweeps", "2000", "--starts", "2", "--temperature",
                                       std::string(start) == "cold" ? "3.0" : "1.8", "--start", start, "--discard",
                                       "auto"});
        ASSERT_EQ(automatic.status, 0) << automatic.err;
        EXPECT_EQ(Lines(automatic.out).size(), 9u);
        const std::string said = Lines(automatic.err).at(0);
        EXPECT_EQ(said.rfind("ising-batch: discarded ", 0), 0u) << automatic.err;
        const long cut = std::stol(said.substr(std::string("ising-batch: discarded ").size()));
        if (std::string(start) == "cold")
            EXPECT_LT(cut, 200) << said;
        else
            EXPECT_GT(cut, 0) << said;
    }
}

// The table is the whole output or none; the snapshot still works with it.
TEST_F(BatchToolTest, SummaryIsWrittenWholeOrNotAtAll)
{
    const std::string path = folder_ + "/end.pbm";
    const Outcome done = Run({"--summary", "--sweeps", "20", "--snapshot", path});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(Lines(done.out).size(), 9u);
    EXPECT_TRUE(IsPbm(ReadFile(path)));
    unlink(path.c_str());

    Launch interrupted;
    interrupted.arguments = {"--summary", "--sweeps", "500000", "--snapshot", path};
    interrupted.signal = SIGINT;
    interrupted.signalAfter = 0.3;
    const Outcome i = Run(interrupted);
    EXPECT_EQ(i.status, 130);
    EXPECT_TRUE(i.bySignal);
    EXPECT_EQ(i.err, "ising-batch: interrupted; no summary written, no snapshot written\n");
    EXPECT_TRUE(i.out.empty()) << i.out;
    EXPECT_TRUE(FolderEntries().empty());

    // A file size limit within the table: none of it stays, nor the snapshot.
    Launch limited;
    limited.arguments = {"--summary", "--sweeps", "20", "--snapshot", path};
    limited.inChild = [] { SetFileSizeLimit(200); };   // the table is over 300 bytes
    const Outcome l = Run(limited);
    EXPECT_EQ(l.status, 128 + SIGXFSZ);
    EXPECT_EQ(l.err, "ising-batch: file size limit reached; no summary written, no snapshot written\n");
    EXPECT_TRUE(l.out.empty()) << l.out;
    EXPECT_TRUE(FolderEntries().empty());

    Launch full;
    full.arguments = {"--summary", "--sweeps", "20", "--snapshot", path};
    full.inChild = [] { dup2(open("/dev/full", O_WRONLY), 1); };
    const Outcome f = Run(full);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "ising-batch: cannot write to standard output: No space left on device\n");
    EXPECT_TRUE(FolderEntries().empty());
}

// The physics through the tool, one temperature on each side of Tc (the
// validation tests cover the rest in-process): the energy within four
// errors of the exact column, and below Tc, from a cold start, |m| too (a
// 250 x 250 lattice's |m| differs from the infinite lattice's by far less
// than 1e-15 at T = 2, see ValidationTest.cpp).
TEST_F(BatchToolTest, SummaryAgreesWithTheExactSolution)
{
    constexpr double AllowedErrors = 4.0;
    const std::vector<std::vector<std::string>> cases = {
        {"--summary", "--temperature", "3.0", "--sweeps", "3000"},
        {"--summary", "--temperature", "2.0", "--start", "cold", "--sweeps", "3000"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[2]);
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto rows = SummaryRows(o.out);
        for (const char* name : {"energy", "abs_magnetisation"}) {
            const auto& row = rows.at(name);
            if (row[3].empty())
                continue;
            const double mean = std::stod(row[0]), error = std::stod(row[1]), exact = std::stod(row[3]);
            std::printf("T = %s: %s %.7f +- %.2g, exact %.7f (%.2f errors)\n", arguments[2].c_str(), name, mean,
                        error, exact, std::fabs(mean - exact) / error);
            EXPECT_GT(error, 0.0);
            EXPECT_LT(std::fabs(mean - exact), AllowedErrors * error) << name;
        }
        EXPECT_EQ(rows.at("abs_magnetisation")[3].empty(), arguments[2] == "3.0");
    }
}
}  // namespace
