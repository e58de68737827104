// The run settings (temperature, seed, start kind): their defaults, the
// acceptance table they give, the cold start, and run control with other
// settings against the reference transcription, state by state.
#include "LatticeCopy.h"
#include "RandomStream.h"
#include "ReferenceModel.h"
#include "RunControl.h"
#include "ScriptedWindow.h"
#include "SpinLattice.h"
#include "StartDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int SweepsPerStart = 3;
constexpr int Starts = 2;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }
};

TEST_F(SettingsTest, DefaultsAreTheWindowsAndResetRestoresThem)
{
    const auto expectDefaults = [](const char* when) {
        EXPECT_EQ(CurrentTemperature(), 2.4) << when;
        EXPECT_EQ(CurrentRunSeed(), 2593) << when;
        EXPECT_EQ(CurrentStartKind(), StartKind::Hot) << when;
        EXPECT_EQ(CurrentLatticeSide(), 250) << when;
        EXPECT_EQ(LatticeSideInUse(), 250) << when;
        EXPECT_EQ(CurrentField(), 0.0) << when;
        EXPECT_FALSE(std::signbit(CurrentField())) << when;
    };
    expectDefaults("at the start");
    SetTemperature(1.5);
    SetRunSeed(7);
    SetStartKind(StartKind::Cold);
    SetLatticeSide(MaxLatticeSide);
    BuildNeighbourTables();
    SetField(-0.25);
    EXPECT_EQ(CurrentLatticeSide(), MaxLatticeSide);
    EXPECT_EQ(CurrentField(), -0.25);
    ResetSimulationState();
    expectDefaults("after the reset");
}

// The window's table was built with the constant 1 / 2.4 =
// 0.4166666666666667; the default temperature must give the same bits.
TEST_F(SettingsTest, DefaultTemperatureGivesTheWindowsTableBitForBit)
{
    BuildAcceptTable();
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < AcceptTableSize; ++k)
            EXPECT_EQ(AcceptTable[s][k], 1.0 / (1.0 + std::exp((k - 8) * 0.4166666666666667)))
                << "spin " << s << ", k = " << k;
}

// Heat-bath probabilities 1 / (1 + exp(dE / T)) at another temperature,
// worked out by hand for T = 1: 1 / (1 + e^4) = 0.0179862100..., and the
// limits of the formula at very low and very high T.
TEST_F(SettingsTest, TableFollowsTheTemperature)
{
    for (int s = 0; s < 2; ++s) {
        SetTemperature(1.0);
        BuildAcceptTable();
        EXPECT_NEAR(AcceptTable[s][12], 0.01798621, 1e-8);
        EXPECT_NEAR(AcceptTable[s][4], 1.0 - 0.01798621, 1e-8);
        EXPECT_EQ(AcceptTable[s][8], 0.5);

        SetTemperature(0.01);   // exp(800) overflows to infinity: exactly 0 and 1
        BuildAcceptTable();
        EXPECT_EQ(AcceptTable[s][16], 0.0);
        EXPECT_EQ(AcceptTable[s][0], 1.0);

        SetTemperature(1e9);    // every flip close to a coin toss
        BuildAcceptTable();
        for (int k = 0; k < AcceptTableSize; ++k)
            EXPECT_NEAR(AcceptTable[s][k], 0.5, 1e-8) << "spin " << s << ", k = " << k;
    }
}

// A cold start sets every spin to 1 and paints every visible cell once with
// it, but draws exactly as a hot start does: same table, same counter.
TEST_F(SettingsTest, ColdStartMakesTheHotStartsDraws)
{
    WindowRecording paints;
    static WindowRecording* Recording;
    Recording = &paints;
    SetWindowOperations({nullptr, nullptr, [](int32_t i, int32_t j, Spin spin) { Recording->Paint(i, j, spin); }});
    SeedRandomTable(RunSeed);
    FillStartConfiguration();
    std::vector<int32_t> hotTable(RandomTable, RandomTable + RandomTableSize);
    const uint32_t hotCounter = RandomCounter;

    ResetSimulationState();
    SetWindowOperations({nullptr, nullptr, [](int32_t i, int32_t j, Spin spin) { Recording->Paint(i, j, spin); }});
    paints = WindowRecording();
    SetStartKind(StartKind::Cold);
    SeedRandomTable(RunSeed);
    FillStartConfiguration();
    EXPECT_EQ(RandomCounter, hotCounter);
    EXPECT_EQ(0, std::memcmp(RandomTable, hotTable.data(), sizeof RandomTable));
    for (int i = 0; i < DefaultLatticeSide; ++i)
        for (int j = 0; j < DefaultLatticeSide; ++j)
            ASSERT_EQ(Lattice[i][j], 1) << i << "," << j;

    WindowRecording allOnes;
    for (int i = 0; i < VisibleSide; ++i)
        for (int j = 0; j < VisibleSide; ++j)
            allOnes.Paint(i, j, 1);
    EXPECT_EQ(paints.paints, allOnes.paints);
    EXPECT_EQ(paints.paintFingerprint, allOnes.paintFingerprint);
}

// What both sides record at every pump: the pass, the draw counter, the
// accepted flips and a fingerprint of the lattice and of the random table.
struct PumpState {
    int32_t pass;
    uint32_t counter;
    uint64_t accepted;
    uint64_t lattice;
    uint64_t table;
    bool operator==(const PumpState& o) const
    {
        return pass == o.pass && counter == o.counter && accepted == o.accepted && lattice == o.lattice &&
               table == o.table;
    }
};

uint64_t Fingerprint(const void* data, size_t bytes)
{
    uint64_t h = 1469598103934665603ull;   // FNV-1a
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t n = 0; n < bytes; ++n)
        h = (h ^ p[n]) * 1099511628211ull;
    return h;
}

struct SettingsCase {
    const char* name;
    double temperature;
    int32_t seed;
    StartKind start;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<PumpState> ProgramStates;
WindowRecording ProgramPaints;

// At every pass boundary of a Start.
bool RecordState(long)
{
    const std::vector<Spin> sites = CopyLattice();
    ProgramStates.push_back({PassCounter, RandomCounter, AcceptedFlipCount,
                             Fingerprint(sites.data(), sites.size() * sizeof(Spin)),
                             Fingerprint(RandomTable, sizeof RandomTable)});
    return true;
}

class SettingsOracle : public ::testing::TestWithParam<SettingsCase> {};

// Two Starts of a few sweeps each through run control, as ising-batch makes
// them, against the reference model given the same settings.
TEST_P(SettingsOracle, RunControlMatchesReference)
{
    const SettingsCase& c = GetParam();
    ResetSimulationState();
    ProgramStates.clear();
    ProgramPaints = WindowRecording();
    SetTemperature(c.temperature);
    SetRunSeed(c.seed);
    SetStartKind(c.start);
    SetWindowOperations({StartDriverPump, nullptr, [](int32_t i, int32_t j, Spin spin) { ProgramPaints.Paint(i, j, spin); }});
    for (int start = 0; start < Starts; ++start)
        DriveStart(SweepsPerStart, RecordState);
    const uint64_t programAccepted = AcceptedFlipCount;
    ResetSimulationState();

    auto model = std::make_unique<ReferenceModel>();
    model->temperature = c.temperature;
    model->seed = c.seed;
    model->coldStart = c.start == StartKind::Cold;
    std::vector<PumpState> referenceStates;
    WindowRecording referencePaints;
    ReferenceModel& m = *model;
    m.pump = [&] {
        referenceStates.push_back({m.pass, m.counter, m.accepted, Fingerprint(m.lattice, sizeof m.lattice),
                                   Fingerprint(m.table, sizeof m.table)});
        if (m.pass - 1 == SweepsPerStart)
            m.stopRequested = 1;
    };
    m.paint = [&](int32_t i, int32_t j, int16_t spin) { referencePaints.Paint(i, j, spin); };
    for (int start = 0; start < Starts; ++start) {
        m.StartSimulation();
        m.stopRequested = 0;
    }

    ASSERT_EQ(ProgramStates.size(), size_t{Starts * (SweepsPerStart + 1)});
    ASSERT_EQ(referenceStates.size(), ProgramStates.size());
    for (size_t n = 0; n < ProgramStates.size(); ++n) {
        SCOPED_TRACE("Start " + std::to_string(n / (SweepsPerStart + 1) + 1) + ", pass " +
                     std::to_string(ProgramStates[n].pass));
        EXPECT_EQ(ProgramStates[n].counter, referenceStates[n].counter);
        EXPECT_EQ(ProgramStates[n].accepted, referenceStates[n].accepted);
        EXPECT_EQ(ProgramStates[n].lattice, referenceStates[n].lattice);
        EXPECT_EQ(ProgramStates[n].table, referenceStates[n].table);
        EXPECT_EQ(ProgramStates[n].pass, referenceStates[n].pass);
    }
    EXPECT_EQ(programAccepted, m.accepted);
    EXPECT_EQ(ProgramPaints.paints, referencePaints.paints);
    EXPECT_EQ(ProgramPaints.paintFingerprint, referencePaints.paintFingerprint);
    // The case must have done something: some flips were made.
    EXPECT_GT(m.accepted, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsOracle,
    ::testing::Values(SettingsCase{"ColdBelowCritical", 1.5, 2593, StartKind::Cold},
                      SettingsCase{"HotSmallestSeed", 3.7, 1, StartKind::Hot},
                      SettingsCase{"ColdLargestSeed", 2.0, 2147483646, StartKind::Cold},
                      SettingsCase{"DefaultTemperatureOtherSeed", 2.4, 123456789, StartKind::Hot},
                      SettingsCase{"TableOfZerosAndOnes", 0.01, 4242, StartKind::Hot},
                      SettingsCase{"NearlyCoinTosses", 1e6, 99, StartKind::Cold}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) { return std::string(param.param.name); });
}  // namespace
