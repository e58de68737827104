// Run control driven by a scripted pump, against the known behaviour of each
// state and against the reference model's plainly nested run control.
#include "LatticeCopy.h"
#include "RandomStream.h"
#include "ReferenceModel.h"
#include "RunControl.h"
#include "ScriptedWindow.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr uint32_t DrawsPerStartConfiguration = DefaultSiteCount;   // one draw a site
constexpr uint32_t DrawsPerSweep = 187500;

struct ReferenceRun {
    std::unique_ptr<ReferenceModel> model = std::make_unique<ReferenceModel>();
    WindowRecording recording;
};

// The same script through the reference model, whose Start during a run
// nests a new run inside the pump.
ReferenceRun RunReference(const std::vector<ScriptedClick>& clicks, int externalStarts)
{
    ReferenceRun run;
    ReferenceModel& model = *run.model;
    WindowRecording& recording = run.recording;
    bool continuation = false;
    auto handle = [&](Click click) {
        switch (click) {
        case Click::Start:
            continuation = recording.pumpDepth > 0;
            model.StartSimulation();
            break;
        case Click::StopContinue: model.running = 1 - model.running; break;
        case Click::Exit: model.stopRequested = 1; break;
        }
    };
    ClickScript script(clicks, handle);
    script.DeliverEarlyClicks();
    model.pump = [&] {
        const bool first = continuation;
        continuation = false;
        ++recording.pumpDepth;
        recording.maxPumpDepth = std::max(recording.maxPumpDepth, recording.pumpDepth);
        script.Pump(recording, first);
        --recording.pumpDepth;
    };
    model.pause = [&](int32_t ms) { recording.pauses.push_back(ms); };
    model.paint = [&](int32_t i, int32_t j, int16_t spin) { recording.Paint(i, j, spin); };
    RunOnLargeStack([&] {
        for (int n = 0; n < externalStarts; ++n)
            model.StartSimulation();
    });
    return run;
}

void ExpectSameAsReference(const WindowRecording& program, const ReferenceRun& reference)
{
    const ReferenceModel& model = *reference.model;
    EXPECT_EQ(RandomCounter, model.counter);
    EXPECT_EQ(AcceptedFlipCount, model.accepted);
    EXPECT_EQ(Running, model.running);
    EXPECT_EQ(StopRequested, model.stopRequested);
    EXPECT_EQ(0, std::memcmp(CopyLattice().data(), model.lattice, sizeof model.lattice));
    EXPECT_EQ(0, std::memcmp(RandomTable, model.table, sizeof RandomTable));
    EXPECT_EQ(program.pumps, reference.recording.pumps);
    EXPECT_EQ(program.pauses, reference.recording.pauses);
    EXPECT_EQ(program.paints, reference.recording.paints);
    EXPECT_EQ(program.paintFingerprint, reference.recording.paintFingerprint);
    // However deep the reference nested, the program never re-enters the pump.
    EXPECT_EQ(program.maxPumpDepth, 1);
}

size_t CountPauses(const WindowRecording& r, int32_t ms)
{
    return static_cast<size_t>(std::count(r.pauses.begin(), r.pauses.end(), ms));
}

TEST(RunControlTest, ExitBeforeStartPaintsPausesPumpsOnceAndSweepsNothing)
{
    const WindowRecording r = RunProgram({{0, Click::Exit}}, 1);
    EXPECT_EQ(r.pumps, 1u);
    EXPECT_EQ(r.pauses, std::vector<int32_t>{2000});
    EXPECT_EQ(r.paints, uint64_t{VisibleSide * VisibleSide});
    EXPECT_EQ(RandomCounter, DrawsPerStartConfiguration);
    EXPECT_EQ(AcceptedFlipCount, 0u);
    EXPECT_EQ(StopRequested, 1);
}

// A scripted case: clicks at chosen pumps, the number of Starts from outside
// a run, and what the program must then show.
struct ScenarioCase {
    const char* name;
    std::vector<ScriptedClick> clicks;
    int externalStarts;
    uint64_t sweeps;           // sweeps performed in all
    uint64_t pausedPasses;     // one-second pauses
    uint64_t startPauses;      // two-second pauses
    int32_t running;
};

void PrintTo(const ScenarioCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunControlScenario : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(RunControlScenario, BehavesAsDesignedAndAsNestedReference)
{
    const ScenarioCase& c = GetParam();
    const WindowRecording program = RunProgram(c.clicks, c.externalStarts);
    EXPECT_EQ(CountPauses(program, 1000), c.pausedPasses);
    EXPECT_EQ(CountPauses(program, 2000), c.startPauses);
    EXPECT_EQ(program.pauses.size(), c.pausedPasses + c.startPauses);
    EXPECT_EQ(RandomCounter, static_cast<uint32_t>(c.startPauses * DrawsPerStartConfiguration + c.sweeps * DrawsPerSweep));
    EXPECT_EQ(Running, c.running);
    if (::testing::Test::HasFailure())
        return;
    const ReferenceRun reference = RunReference(c.clicks, c.externalStarts);
    ExpectSameAsReference(program, reference);
    ResetSimulationState();
}

const ScenarioCase Scenarios[] = {
    // Exit at the third pump: two sweeps.
    {"PlainRunEndsAtExit", {{3, Click::Exit}}, 1, 2, 0, 1, 1},
    {"StopContinueBeforeStartStillRuns", {{0, Click::StopContinue}, {3, Click::Exit}}, 1, 2, 0, 1, 1},
    {"TwoStopContinuesBeforeStartStillRuns",
     {{0, Click::StopContinue}, {0, Click::StopContinue}, {3, Click::Exit}}, 1, 2, 0, 1, 1},
    {"TwoStopContinuesInOnePumpDoNotPause",
     {{2, Click::StopContinue}, {2, Click::StopContinue}, {4, Click::Exit}}, 1, 3, 0, 1, 1},
    {"PauseAndResume",
     {{2, Click::StopContinue}, {5, Click::StopContinue}, {7, Click::Exit}}, 1, 3, 3, 1, 1},
    {"ExitWhilePaused", {{2, Click::StopContinue}, {4, Click::Exit}}, 1, 1, 2, 1, 0},
    // Paused passes count toward the limit: 499997 paused, 3 swept.
    {"PausedPassesCountTowardTheLimit", {{2, Click::StopContinue}, {499999, Click::StopContinue}}, 1, 3, 499997, 1, 1},
    // After Exit a Start seeds, paints, pauses, pumps once and returns.
    {"StartAfterExit", {{3, Click::Exit}}, 2, 2, 0, 2, 1},
    // A Start after a run that reached the limit continues the draw counter.
    {"StartAfterPassLimit",
     {{2, Click::StopContinue}, {500000, Click::StopContinue}, {500003, Click::Exit}}, 2, 4, 499998, 2, 1},
    // Start during a run: a fresh run from there; the queued clicks after it
    // reach the new run in order.
    {"StartDuringRun", {{3, Click::Start}, {6, Click::Exit}}, 1, 5, 0, 2, 1},
    {"StartThenStopContinueInOnePump",
     {{3, Click::Start}, {3, Click::StopContinue}, {6, Click::Exit}}, 1, 2, 3, 2, 0},
    {"StopContinueThenStartInOnePump",
     {{3, Click::StopContinue}, {3, Click::Start}, {6, Click::Exit}}, 1, 5, 0, 2, 1},
    {"StartWhilePausedRunsAgain",
     {{2, Click::StopContinue}, {4, Click::Start}, {6, Click::Exit}}, 1, 3, 2, 2, 1},
    {"StartAndExitInOnePump", {{3, Click::Start}, {3, Click::Exit}}, 1, 2, 0, 2, 1},
};

INSTANTIATE_TEST_SUITE_P(States, RunControlScenario, ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<ScenarioCase>& param) { return param.param.name; });

// A click storm: 10000 Starts queued in one pump of a running run. Each
// begins a fresh run in turn; the program keeps one loop and one pump level
// and ends in the same state as the plainly nested reference.
TEST(RunControlTest, TenThousandStartsDuringRunKeepOneLoop)
{
    constexpr int storm = 10000;
    std::vector<ScriptedClick> clicks;
    for (int n = 0; n < storm; ++n)
        clicks.push_back({3, Click::Start});
    clicks.push_back({5, Click::Exit});

    const WindowRecording program = RunProgram(clicks, 1);
    EXPECT_EQ(program.maxPumpDepth, 1);
    EXPECT_LT(program.highestPumpFrame - program.lowestPumpFrame, 256u) << "the stack grew between pumps";
    EXPECT_EQ(CountPauses(program, 2000), size_t{storm + 1});
    EXPECT_EQ(RandomCounter, (storm + 1) * DrawsPerStartConfiguration + 4 * DrawsPerSweep);

    const ReferenceRun reference = RunReference(clicks, 1);
    EXPECT_EQ(reference.recording.maxPumpDepth, storm + 1);   // the nesting it replaces
    ExpectSameAsReference(program, reference);
    ResetSimulationState();
}
}  // namespace
