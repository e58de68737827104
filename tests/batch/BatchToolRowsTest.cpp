// The rows as the tool prints them: known first rows, --every, Starts that
// continue the stream, rows that reach a file, and every column against the
// reference transcription, whichever sweep kernel runs.
#include "BatchToolFixture.h"
#include "ReferenceModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// The tool's rows against the plain reference transcription, given the same
// settings: every column of every row of a few sweeps of two Starts.
std::string ReferenceRows(double temperature, int32_t seed, bool cold, int sweeps, int starts, int every)
{
    auto model = std::make_unique<ReferenceModel>();
    ReferenceModel& m = *model;
    m.temperature = temperature;
    m.seed = seed;
    m.coldStart = cold;
    std::string rows = std::string(Header) + "\n";
    uint64_t painted = 0, acceptedBefore = 0;
    int start = 0;
    m.paint = [&](int32_t, int32_t, int16_t) { ++painted; };
    m.pump = [&] {
        const int done = m.pass - 1;
        if (done % every == 0 || done == sweeps) {
            int ones = 0;
            long bonds = 0;
            for (int i = 0; i < ReferenceModel::Side; ++i)
                for (int j = 0; j < ReferenceModel::Side; ++j) {
                    const int s = 2 * m.lattice[i][j] - 1;
                    ones += m.lattice[i][j];
                    bonds += s * (2 * m.lattice[(i + 1) % ReferenceModel::Side][j] - 1 +
                                  2 * m.lattice[i][(j + 1) % ReferenceModel::Side] - 1);
                }
            constexpr double N = ReferenceModel::Side * ReferenceModel::Side;
            char row[256];
            std::snprintf(row, sizeof row, "%d,%d,%u,%d,%llu,%llu,%.6f,%.6f\n", start, done, m.counter, ones,
                          static_cast<unsigned long long>(m.accepted - acceptedBefore),
                          static_cast<unsigned long long>(painted), -static_cast<double>(bonds) / N,
                          (2 * ones - N) / N);
            rows += row;
        }
        painted = 0;
        acceptedBefore = m.accepted;
        if (done == sweeps)
            m.stopRequested = 1;
    };
    for (start = 1; start <= starts; ++start) {
        painted = 0;
        acceptedBefore = m.accepted;
        m.StartSimulation();
        m.stopRequested = 0;
    }
    return rows;
}

TEST_F(BatchToolTest, OneSweepGivesTheKnownFirstRows)
{
    const Outcome o = Run({"--sweeps", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], Header);
    // 31366 ones: magnetisation (2 * 31366 - 62500) / 62500 = 0.003712.
    EXPECT_EQ(lines[1].rfind("1,0,62500,31366,0,28900,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].rfind(',') + 1), "0.003712");
    EXPECT_EQ(lines[2].rfind("1,1,250000,31311,24935,11538,", 0), 0u) << lines[2];
    EXPECT_TRUE(o.err.empty()) << o.err;   // stderr is not a terminal: no progress
}

TEST_F(BatchToolTest, RowsFollowEveryAndStartsContinueTheStream)
{
    const Outcome o = Run({"--sweeps=5", "--starts=2", "--every=2"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    // Per Start: pass 0, 2, 4 and the last, 5.
    const char* const expectedPrefixes[] = {"1,0,62500,", "1,2,437500,", "1,4,812500,", "1,5,1000000,",
                                            "2,0,1062500,", "2,2,1437500,", "2,4,1812500,", "2,5,2000000,"};
    ASSERT_EQ(lines.size(), 9u) << o.out;
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ(lines[n + 1].rfind(expectedPrefixes[n], 0), 0u) << "row " << n + 1 << ": " << lines[n + 1];
    // The second start configuration differs from the first (the counter went on).
    EXPECT_NE(lines[1].substr(lines[1].find(',', 6)), lines[5].substr(lines[5].find(',', 8)));
}

// A regular file gets its rows in buffers, but none waits long there, so a
// reader of the file (or a full disk) finds them within moments.
TEST_F(BatchToolTest, RowsReachAFileWithinMoments)
{
    const std::string outPath = folder_ + "/stdout";
    const pid_t pid = fork();
    if (pid == 0) {
        ResetSignals();
        dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open("/dev/null", O_WRONLY), 2);
        ExecBatch({"--sweeps", "500000", "--every", "100000"});
    }
    // The header and the pass-0 row, long before the row of pass 100000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got;
    while (Lines(got).size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = ReadFile(outPath);
    }
    kill(pid, SIGINT);
    Outcome o;
    WaitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(RunDeadlineSeconds), o);
    ASSERT_EQ(Lines(got).size(), 2u) << "rows came only at the end: " << got;
    EXPECT_EQ(got.rfind(std::string(Header) + "\n1,0,62500,", 0), 0u) << got;
    EXPECT_EQ(o.status, 130);
}

TEST_F(BatchToolTest, RowsMatchTheReferenceTranscriptionForAnySettings)
{
    struct Case {
        std::vector<std::string> settings;
        double temperature;
        int32_t seed;
        bool cold;
    };
    const Case cases[] = {
        {{}, 2.4, 2593, false},   // today's output
        {{"--temperature", "2.4", "--seed", "2593", "--start", "hot"}, 2.4, 2593, false},
        {{"--temperature", "1.7", "--seed", "1", "--start", "cold"}, 1.7, 1, true},
        {{"--temperature=3.25", "--seed=2147483646"}, 3.25, 2147483646, false},
        {{"--temperature", "5e-1", "--seed", "987654321", "--start=cold"}, 0.5, 987654321, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.settings)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> arguments = {"--sweeps", "3", "--starts", "2", "--every", "2"};
        arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, ReferenceRows(c.temperature, c.seed, c.cold, 3, 2, 2));
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
    // The defaults given explicitly change nothing in a longer run either,
    // whose first rows are the ones the README shows.
    const Outcome plain = Run({"--sweeps", "300", "--starts", "2", "--every", "50"});
    const Outcome explicitDefaults =
        Run({"--sweeps", "300", "--starts", "2", "--every", "50", "--temperature", "2.4", "--seed", "2593"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(explicitDefaults.out, plain.out);
    EXPECT_EQ(Lines(plain.out).size(), 1u + 2 * 7);
    EXPECT_EQ(Lines(plain.out)[1], "1,0,62500,31366,0,28900,0.009344,0.003712");
}
// ISING_SWEEP_KERNEL, for measurement, changes no byte of the output, in
// this process or in workers (which inherit the choice); a value that names
// no kernel, or one the processor lacks, gets one message and status 2.
TEST_F(BatchToolTest, SweepKernelChoiceChangesNoByte)
{
#if defined(__x86_64__)
    const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    const bool hasAvx2 = false;
#endif
    const std::vector<std::string> arguments = {"--sweeps", "40", "--starts", "3", "--every", "7", "--jobs", "2"};
    const Outcome plain = Run(arguments);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const struct {
        const char* value;
        bool usable;
    } cases[] = {{"portable", true}, {"avx2", hasAvx2}, {"", true}, {"Portable", false}, {"best", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ISING_SWEEP_KERNEL=") + c.value);
        Launch launch;
        launch.arguments = arguments;
        const std::string value = c.value;
        launch.inChild = [value] { setenv("ISING_SWEEP_KERNEL", value.c_str(), 1); };
        const Outcome o = Run(launch);
        if (c.usable) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, plain.out);
            EXPECT_TRUE(o.err.empty()) << o.err;
        } else {
            EXPECT_EQ(o.status, 2);
            EXPECT_TRUE(o.out.empty()) << o.out;
            EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
            EXPECT_NE(o.err.find("ISING_SWEEP_KERNEL"), std::string::npos) << o.err;
        }
    }
}
}  // namespace
