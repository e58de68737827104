#pragma once
// Starting and driving a run, and the run flags that the buttons set.
//
// Everything runs on one thread. The pump is the only place where button
// handlers run, so the flags are read and written at well-defined points
// between passes and need no lock.

#include "SimulationTypes.h"
#include "WindowOperations.h"

#include <cstdint>

constexpr int32_t RunSeed = 2593;                 // the window's, and the default
constexpr int32_t SmallestRunSeed = 1;            // 0 and 2^31 - 1 make a degenerate stream
constexpr int32_t LargestRunSeed = 2147483646;
constexpr int32_t StartPauseMilliseconds = 2000;
constexpr int32_t PassesPerRun = 500000;
constexpr int32_t PausedPassMilliseconds = 1000;
constexpr Colour SpinZeroColour = 0x000000;   // black
constexpr Colour SpinOneColour = 0xFFFFFF;    // white

// 1 while sweeps are made, 0 while the run is paused. StartSimulation sets it
// to 1; the StopContinue button flips it (Running = 1 - Running).
extern int32_t Running;
// Set to 1 by the Exit button (and when the window closes); never cleared by
// the program, so it also ends every later run at its first pass.
extern int32_t StopRequested;
// Number of the current pass, 1 ... PassesPerRun, shared by all runs; 0
// before the first run, and PassesPerRun + 1 after a run that reached the
// pass limit (the loop ends on it).
extern int32_t PassCounter;
// Colour of a cell by spin; set by StartSimulation before anything is painted.
extern Colour CellColour[2];

// The seed every Start hands to SeedRandomTable: RunSeed at program start
// and after ResetSimulationState(). The window program sets it once, from
// its command line, before its window opens; batch drivers and the browser
// page's Start button set it before a Start. Contract: SmallestRunSeed <=
// seed <= LargestRunSeed (the caller checks; nothing here does).
void SetRunSeed(int32_t seed);
int32_t CurrentRunSeed();   // not used by the programs: for tests

// Prepares a fresh run (seeds the stream, neighbour tables, colours, start
// configuration, two-second pause, Running = 1) and drives it.
//
// Called from outside a run, it returns when the run has ended: at the pass
// limit or at the first pump after StopRequested became 1.
//
// Called from a button handler inside the pump of a running loop, it makes
// the same preparation and then hands the fresh run to that loop: the current
// pass becomes pass 1 of the new run and the call returns at once. Exactly one
// loop is ever active, so the stack does not grow however many Starts arrive;
// the interrupted run ends together with the new one.
void StartSimulation();

// The pass loop. Called only by StartSimulation.
void RunSimulation();

// Puts the process-wide simulation data back to its state at program start:
// the random table and counter, the lattice, the neighbour and acceptance
// tables, the flip count, the run flags, the pass counter and the colours to
// zero; the settings to their defaults (RunSeed, DefaultLatticeSide, which
// is also the side in use again, DefaultTemperature, DefaultField,
// DefaultStartKind); Sweep to BestSweepKernel(); no-op window operations.
// The sweep's working copies (BitLattice, FlipThreshold) stay, as every
// sweep builds them afresh; their row stride is the default side's again. For tests, benchmarks and drivers that make several
// independent runs in one process.
void ResetSimulationState();
