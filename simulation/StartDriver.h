#pragma once
// One Start of a given number of sweeps, driven through run control exactly
// as a press of the Start button would be, with a callback at every pass
// boundary: the one driver of ising-batch's Starts and of the tests that
// check their numbers.

#include <functional>

// Called with the sweeps done so far, 0 ... sweeps, once each and in order,
// before the pass that follows them (for sweepsDone == sweeps, after the
// Start's last sweep). Returns false to end the Start there.
using PassCallback = std::function<bool(long sweepsDone)>;

// The pump that drives a Start: install it with SetWindowOperations (or a
// pump that calls it once per call) before DriveStart.
void StartDriverPump();

// Makes one Start of sweeps sweeps (0 ... PassesPerRun) from wherever the
// random stream stands, calling onPass at every pass boundary; a run of the
// full pass limit, which ends without a pump after its last sweep, gets its
// last call all the same. Clears StopRequested afterwards, so that the next
// Start sweeps too. True when onPass saw every pass up to sweeps and never
// returned false.
bool DriveStart(long sweeps, const PassCallback& onPass);
