#include "RunControl.h"

#include "BitLattice.h"
#include "RandomStream.h"
#include "LatticeUpdate.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

#include <cstring>

int32_t Running;
int32_t StopRequested;
int32_t PassCounter;
Colour CellColour[2];

namespace {
// True while RunSimulation's loop is on the stack.
bool LoopActive;
int32_t SeedSetting = RunSeed;

// Steps shared by a Start from outside and a Start inside a run.
void PrepareRun()
{
    SeedRandomTable(SeedSetting);
    BuildNeighbourTables();
    CellColour[0] = SpinZeroColour;
    CellColour[1] = SpinOneColour;
    FillStartConfiguration();
    // Not pumped: the start picture stands still and clicks wait in the queue.
    Pause(StartPauseMilliseconds);
    Running = 1;
}

// What RunSimulation does before its first pass.
void EnterRun()
{
    BuildAcceptTable();
    BeginUpdates();
    PassCounter = 1;
}

struct LoopActiveScope {
    LoopActiveScope() { LoopActive = true; }
    ~LoopActiveScope() { LoopActive = false; }   // also if a handler throws
    LoopActiveScope(const LoopActiveScope&) = delete;
    LoopActiveScope& operator=(const LoopActiveScope&) = delete;
};
}  // namespace

void SetRunSeed(int32_t seed)
{
    SeedSetting = seed;
}

int32_t CurrentRunSeed()
{
    return SeedSetting;
}

void StartSimulation()
{
    PrepareRun();
    if (LoopActive) {
        // Inside the pump of the running loop: the loop carries on with the
        // fresh run, exactly as a nested loop would from its first pump.
        EnterRun();
        return;
    }
    RunSimulation();
}

void RunSimulation()
{
    const LoopActiveScope scope;
    EnterRun();
    while (PassCounter <= PassesPerRun) {
        Pump();
        if (StopRequested == 1)
            return;
        if (Running == 1)
            UpdateSweep();
        else
            Pause(PausedPassMilliseconds);
        ++PassCounter;
    }
}

void ResetSimulationState()
{
    std::memset(RandomTable, 0, sizeof RandomTable);
    RandomCounter = 0;
    std::memset(Lattice, 0, sizeof Lattice);
    std::memset(AcceptTable, 0, sizeof AcceptTable);
    AcceptedFlipCount = 0;
    Running = 0;
    StopRequested = 0;
    PassCounter = 0;
    CellColour[0] = CellColour[1] = 0;
    LoopActive = false;
    SeedSetting = RunSeed;
    SetLatticeSide(DefaultLatticeSide);
    BuildNeighbourTables();   // the side in use back to the default's
    std::memset(NextIndex, 0, sizeof NextIndex);
    std::memset(PrevIndex, 0, sizeof PrevIndex);
    BitRowBytes = BitRowBytesFor(DefaultLatticeSide);
    SetTemperature(DefaultTemperature);
    SetField(DefaultField);
    SetStartKind(DefaultStartKind);
    SetUpdateRule(DefaultUpdateRule);
    UseSweepKernel(BestSweepKernel());
    SetWindowOperations({nullptr, nullptr, nullptr});
}
