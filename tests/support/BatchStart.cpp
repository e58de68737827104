#include "BatchStart.h"

#include "RunControl.h"
#include "SpinLattice.h"

namespace {
long SweepsPerStart;
PassObserver Observer;
long LastObservedPass;

void EndAfterSweeps()
{
    const long sweepsDone = PassCounter - 1;
    if (Observer != nullptr)
        Observer(sweepsDone);
    LastObservedPass = sweepsDone;
    if (sweepsDone == SweepsPerStart)
        StopRequested = 1;   // as the Exit button would
}
}  // namespace

void RunBatchStyleStart(long sweeps, PassObserver observer)
{
    SweepsPerStart = sweeps;
    Observer = observer;
    LastObservedPass = -1;
    SetWindowOperations({EndAfterSweeps, nullptr, nullptr});
    StartSimulation();
    // A run of the full pass limit ends without a pump after its last sweep.
    if (LastObservedPass < sweeps && Observer != nullptr)
        Observer(sweeps);
    StopRequested = 0;
}

uint64_t LatticeFingerprint()
{
    uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < LatticeSide; ++i)
        for (int j = 0; j < LatticeSide; ++j)
            hash = (hash ^ static_cast<uint64_t>(Lattice[i][j])) * 1099511628211ull;
    return hash;
}
