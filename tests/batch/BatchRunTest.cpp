// ising-batch's rows through the real run control, for runs that reach the
// pass limit. A wrapped pump pauses every pass but the first few and the
// last: paused passes count toward the limit, and with a pause that does not
// sleep they cost nothing, so a full-length run takes moments.
#include "PieceRun.h"
#include "RandomStream.h"
#include "RowOutput.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int32_t SweptPasses = 3;   // and the last pass of each run
constexpr uint32_t DrawsPerStartConfiguration = DefaultSiteCount;   // one draw a site
constexpr uint32_t DrawsPerSweep = 187500;
constexpr uint64_t StartPaints = uint64_t{VisibleSide} * VisibleSide;   // every visible cell once

// What the wrapped operations saw.
struct Seen {
    WindowOperations batch{};
    uint64_t paints = 0;
    std::vector<uint64_t> acceptedAtLastPassPump, paintsAtLastPassPump;   // one per Start
    std::vector<uint64_t> acceptedAtStartPause, paintsAtStartPause;       // one per Start
};
Seen S;

void QuickPump()
{
    if (PassCounter == PassesPerRun) {
        S.acceptedAtLastPassPump.push_back(AcceptedFlipCount);
        S.paintsAtLastPassPump.push_back(S.paints);
    }
    S.batch.pump();
    Running = PassCounter <= SweptPasses || PassCounter == PassesPerRun ? 1 : 0;
}

// Called by a Start once its start configuration is painted.
void RecordingPause(int32_t milliseconds)
{
    if (milliseconds == StartPauseMilliseconds) {
        S.acceptedAtStartPause.push_back(AcceptedFlipCount);
        S.paintsAtStartPause.push_back(S.paints);
    }
}

void CountingPainter(int32_t i, int32_t j, Spin spin)
{
    ++S.paints;
    S.batch.painter(i, j, spin);
}

std::vector<std::vector<std::string>> ParseRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, ',');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

enum Column { StartColumn, PassColumn, DrawsColumn, OnesColumn, AcceptedColumn, PaintedColumn };

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSimulationState();
        S = Seen{};
    }
    void TearDown() override { ResetSimulationState(); }
};

TEST_F(BatchRunTest, RowsAfterARunThatReachesThePassLimitCountOnlyTheirOwnPass)
{
    const File file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    BatchOptions options;
    options.sweeps = PassesPerRun;
    options.starts = 2;
    options.every = 100000;
    {
        RowOutput output(fileno(file.get()));
        PieceRunner runner(options, output);
        S.batch = PieceOperations();
        SetWindowOperations({QuickPump, RecordingPause, CountingPainter});
        // One after the other, each from where the last left the stream.
        runner.Run(1, {});
        runner.Run(2, {});
        ASSERT_TRUE(output.Flush());
    }
    std::string text(static_cast<size_t>(std::ftell(file.get())), '\0');
    std::rewind(file.get());
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), file.get()), text.size());
    const auto rows = ParseRows(text);

    // Per Start: pass 0, every 100000th and the last, 500000.
    ASSERT_EQ(rows.size(), 12u) << text;
    ASSERT_EQ(S.acceptedAtStartPause.size(), 2u);
    ASSERT_EQ(S.acceptedAtLastPassPump.size(), 2u);
    for (size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        ASSERT_EQ(rows[n].size(), 8u);
        EXPECT_EQ(rows[n][StartColumn], std::to_string(n / 6 + 1));
        EXPECT_EQ(rows[n][PassColumn], std::to_string(n % 6 * 100000));
    }
    // The run swept SweptPasses + 1 passes, so the second Start's draws follow from them.
    const uint32_t sweepsPerStart = SweptPasses + 1;
    EXPECT_EQ(rows[5][DrawsColumn], std::to_string(DrawsPerStartConfiguration + sweepsPerStart * DrawsPerSweep));
    EXPECT_EQ(rows[6][DrawsColumn], std::to_string(2 * DrawsPerStartConfiguration + sweepsPerStart * DrawsPerSweep));
    // The last row of a run counts the last pass, which no pump follows.
    const uint64_t lastPassAccepted = S.acceptedAtStartPause[1] - S.acceptedAtLastPassPump[0];
    const uint64_t lastPassPainted = S.paintsAtStartPause[1] - StartPaints - S.paintsAtLastPassPump[0];
    EXPECT_GT(lastPassAccepted, 0u);
    EXPECT_EQ(rows[5][AcceptedColumn], std::to_string(lastPassAccepted));
    EXPECT_EQ(rows[5][PaintedColumn], std::to_string(lastPassPainted));
    // Each start configuration's row counts that configuration alone.
    for (const size_t n : {0u, 6u}) {
        EXPECT_EQ(rows[n][AcceptedColumn], "0") << "row " << n;
        EXPECT_EQ(rows[n][PaintedColumn], std::to_string(StartPaints)) << "row " << n;
    }
    // Paused passes flip nothing.
    for (const size_t n : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u})
        EXPECT_EQ(rows[n][AcceptedColumn] + "," + rows[n][PaintedColumn], "0,0") << "row " << n;
}

// With the summary, the last pass of a full-length run (which no pump
// follows) is measured too, and nothing is written while the Starts run.
TEST_F(BatchRunTest, SummaryMeasuresTheLastPassOfARunThatReachesThePassLimit)
{
    constexpr long Measured = 4;   // three paused passes, then the last, swept
    const File file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    BatchOptions options;
    options.sweeps = PassesPerRun;
    options.starts = 2;
    options.summary = true;
    options.discard = PassesPerRun - Measured;
    uint64_t acceptedAtEnd = 0;
    std::vector<ChainResult> chains;
    {
        RowOutput output(fileno(file.get()));
        PieceRunner runner(options, output);
        S.batch = PieceOperations();
        SetWindowOperations({QuickPump, RecordingPause, CountingPainter});
        for (long start = 1; start <= options.starts; ++start)
            for (const ChainResult& chain : runner.Run(start, {}))
                chains.push_back(chain);
        acceptedAtEnd = AcceptedFlipCount;
        ASSERT_TRUE(output.Flush());
    }
    EXPECT_EQ(std::ftell(file.get()), 0L);

    ASSERT_EQ(chains.size(), 2u);
    ASSERT_EQ(S.acceptedAtLastPassPump.size(), 2u);
    ASSERT_EQ(S.acceptedAtStartPause.size(), 2u);
    const uint64_t lastPassAccepted[2] = {S.acceptedAtStartPause[1] - S.acceptedAtLastPassPump[0],
                                          acceptedAtEnd - S.acceptedAtLastPassPump[1]};
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE("Start " + std::to_string(n + 1));
        const ObservableEstimate& acceptance = chains[n].observables[static_cast<int>(SummaryObservable::Acceptance)];
        EXPECT_EQ(acceptance.count, static_cast<size_t>(Measured));
        EXPECT_GT(lastPassAccepted[n], 0u);
        // The paused passes flipped nothing: the last pass's flips are all there is.
        EXPECT_DOUBLE_EQ(acceptance.mean,
                         static_cast<double>(lastPassAccepted[n]) / Measured / DefaultSiteCount);
    }
}
}  // namespace
