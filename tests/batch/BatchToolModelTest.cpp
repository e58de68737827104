// The model's choices as a user meets them: the window's defaults given
// out loud change no byte; other sides, a field and the cluster updates give
// what physics says, the same whatever the jobs.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr double CriticalTemperature = 2.2691853142130216;

// The summary's rows by observable: mean, error, exact, note.
struct Cells {
    double mean = 0.0;
    std::string error, exact, note;
};
std::map<std::string, Cells> SummaryRows(const std::string& out)
{
    std::map<std::string, Cells> rows;
    const std::vector<std::string> lines = Lines(out);
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> f = Fields(lines[n]);
        if (f.size() == 7)
            rows[f[0]] = {std::strtod(f[1].c_str(), nullptr), f[2], f[4], f[6]};
    }
    return rows;
}

// Mean within errors of the exact value: within four of the row's errors.
void ExpectNearExact(const Cells& row, const char* what)
{
    ASSERT_FALSE(row.error.empty()) << what << " has no error";
    ASSERT_FALSE(row.exact.empty()) << what << " has no exact value";
    const double error = std::strtod(row.error.c_str(), nullptr), exact = std::strtod(row.exact.c_str(), nullptr);
    EXPECT_LT(std::fabs(row.mean - exact), 4.0 * error) << what << ": " << row.mean << " +- " << error << " against "
                                                       << exact;
}

TEST_F(BatchToolTest, TheWindowsModelGivenOutLoudChangesNoByte)
{
    const std::vector<std::string> given = {"--size", "250", "--field", "0", "--update", "heat-bath"};
    const std::vector<std::vector<std::string>> cases = {
        {"--sweeps", "30", "--every", "7", "--starts", "2"},
        {"--summary", "--sweeps", "300", "--starts", "2", "--jobs", "2"},
        {"--summary", "--sweeps", "200", "--temperature", "2.2,2.6", "--jobs", "3"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[1]);
        std::vector<std::string> explicitly = arguments;
        explicitly.insert(explicitly.end(), given.begin(), given.end());
        const Outcome plain = Run(arguments), out = Run(explicitly);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(out.status, plain.status);
        EXPECT_EQ(out.out, plain.out);
        EXPECT_EQ(out.err, plain.err);
    }
}

// A 16 x 16 lattice: a sweep is 256 attempts of three draws, after a start
// configuration of a draw a site.
TEST_F(BatchToolTest, ASmallerLatticesRowsCountItsDraws)
{
    const Outcome o = Run({"--size", "16", "--sweeps", "4"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 6u) << o.out;
    for (long pass = 0; pass <= 4; ++pass) {
        const std::vector<std::string> f = Fields(lines[static_cast<size_t>(pass) + 1]);
        EXPECT_EQ(f[1], std::to_string(pass));
        EXPECT_EQ(f[2], std::to_string(256 + 3 * 256 * pass)) << "pass " << pass;
    }
}

// A scan over sides and temperatures, over fields, with --continue and with
// the cluster updates: the same table for every number of jobs.
TEST_F(BatchToolTest, ModelScansAreTheSameWhateverTheJobs)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--summary", "--size", "8,16", "--temperature", "2.2,2.6", "--sweeps", "400", "--starts", "2"},
        {"--summary", "--size", "12", "--field", "-0.2,0.2", "--temperature", "2.0", "--sweeps", "300", "--starts", "2"},
        {"--summary", "--size", "12", "--field", "1:-1:1,0:1:1", "--continue", "--temperature", "1.5", "--sweeps",
         "300", "--starts", "2"},
        {"--summary", "--size", "16,24", "--update", "wolff", "--temperature", "2.269", "--sweeps", "300", "--starts",
         "2"},
        {"--summary", "--size", "16", "--update", "swendsen-wang", "--sweeps", "300", "--starts", "3"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[2] + " " + arguments[3] + " " + arguments[4] + " " + arguments[5]);
        std::vector<std::string> inOne = arguments, inThree = arguments;
        inOne.insert(inOne.end(), {"--jobs", "1"});
        inThree.insert(inThree.end(), {"--jobs", "3"});
        const Outcome one = Run(inOne), three = Run(inThree);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(three.status, 0) << three.err;
        EXPECT_EQ(three.out, one.out);
        EXPECT_EQ(three.err, one.err);
    }
}

// Below Tc a field loop shows hysteresis with --continue: coming down from
// +1 the lattice keeps its order at small negative fields, and going up from
// -1 the other way.
TEST_F(BatchToolTest, AFieldLoopWithContinueShowsHysteresis)
{
    const Outcome o = Run({"--summary", "--size", "16", "--temperature", "1.5", "--field", "1:-1:0.5,-0.5:1:0.5",
                           "--continue", "--sweeps", "400", "--jobs", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 10u) << o.out;   // the header and nine fields: 1 ... -1, -0.5 ... 1
    const std::vector<std::string> header = Fields(lines[0]);
    ASSERT_EQ(header[0], "field");
    size_t column = 0;
    for (size_t k = 0; k < header.size(); ++k)
        if (header[k] == "magnetisation")
            column = k;
    ASSERT_GT(column, 0u) << lines[0];
    std::vector<double> m;
    for (size_t n = 1; n < lines.size(); ++n)
        m.push_back(std::strtod(Fields(lines[n])[column].c_str(), nullptr));
    EXPECT_GT(m[0], 0.9);   // at +1
    EXPECT_LT(m[4], -0.9);  // at -1
    EXPECT_GT(m[8], 0.9);   // at +1 again
}

// Other sides and the cluster updates against the exact torus: energy and
// specific heat within their errors, no note on them.
TEST_F(BatchToolTest, OtherSidesAndClusterUpdatesAgreeWithTheExactTorus)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"heat-bath 16 x 16 at 2.5", {"--size", "16", "--temperature", "2.5", "--sweeps", "20000"}},
        {"heat-bath 64 x 64 at 3", {"--size", "64", "--temperature", "3", "--sweeps", "4000"}},
        {"Wolff 32 x 32 at Tc", {"--size", "32", "--update", "wolff", "--temperature", std::to_string(CriticalTemperature),
                                  "--sweeps", "20000"}},
        {"Swendsen-Wang 32 x 32 at 2.3",
         {"--size", "32", "--update", "swendsen-wang", "--temperature", "2.3", "--sweeps", "10000"}},
        // One Start: every Start at 512 is the same (512^2 is a multiple of the stream's table).
        {"heat-bath 512 x 512 at 3", {"--size", "512", "--temperature", "3", "--sweeps", "1500", "--starts", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--summary", "--jobs", "4"});
        if (std::find(arguments.begin(), arguments.end(), "--starts") == arguments.end())
            arguments.insert(arguments.end(), {"--starts", "4"});
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        std::map<std::string, Cells> rows = SummaryRows(o.out);
        ExpectNearExact(rows["energy"], "energy");
        ExpectNearExact(rows["specific_heat"], "specific heat");
        EXPECT_EQ(rows["energy"].note, "");
    }
}
}  // namespace
