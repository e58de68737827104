#include "StartDriver.h"

#include "RunControl.h"

namespace {
// The Start being driven: the pump is a plain function, so its state is here.
struct DrivenStart {
    long sweeps = 0;
    const PassCallback* onPass = nullptr;
    long lastPass = -1;      // the last sweepsDone handed to onPass
    bool ended = false;      // onPass returned false
};
DrivenStart Current;
}  // namespace

void StartDriverPump()
{
    if (Current.onPass == nullptr || Current.ended)
        return;
    const long sweepsDone = PassCounter - 1;   // at the top of a pass: the earlier passes are done
    Current.lastPass = sweepsDone;
    if (!(*Current.onPass)(sweepsDone)) {
        Current.ended = true;
        StopRequested = 1;   // ends the run the way the Exit button does
    } else if (sweepsDone == Current.sweeps) {
        StopRequested = 1;
    }
}

bool DriveStart(long sweeps, const PassCallback& onPass)
{
    Current = DrivenStart{sweeps, &onPass};
    StartSimulation();
    // A run of the full pass limit ends without a pump after its last sweep.
    if (!Current.ended && Current.lastPass < sweeps) {
        Current.lastPass = sweeps;
        Current.ended = !onPass(sweeps);
    }
    const bool complete = !Current.ended && Current.lastPass == sweeps;
    Current = DrivenStart{};
    // The window program never clears the flag; each driven Start must sweep.
    StopRequested = 0;
    return complete;
}
