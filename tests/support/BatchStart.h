#pragma once
// One Start made the way ising-batch makes it, for tests and benchmarks of
// what drives it: StartSimulation with a pump that ends the run after a given
// number of sweeps.

#include <cstdint>

// Called at every pass boundary with the sweeps done so far, 0 ... sweeps.
using PassObserver = void (*)(long sweepsDone);

// Runs one Start of sweeps sweeps (0 ... PassesPerRun) from the current
// state of the stream, installing its own window operations, and clears
// StopRequested afterwards so that the next Start sweeps too.
void RunBatchStyleStart(long sweeps, PassObserver observer);

// FNV-1a over the whole lattice: equal lattices, equal values.
uint64_t LatticeFingerprint();
