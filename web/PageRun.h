#pragma once
// The run the page shows: its sweeps, its rows (PageRowStream.h), the
// readouts and plot data it hands the script, and the means gathered at
// each temperature held.
//
// Call order for each Start: BeginPageRun with the settings in use, before
// StartSimulation; NotePageStartConfiguration once its start configuration
// is there (again later: no effect); then NotePageSweep after each sweep,
// before anything else changes the lattice, and NotePageTemperature after
// each change of the temperature in use. All between passes.

#include <cstdint>

// Sweeps at a temperature before its means begin to gather, so that they
// leave out most of the way from the last temperature.
constexpr long SettleSweeps = 200;

// A fresh Start is about to be made: the next Start number, the script's
// run data and rows emptied, the counts of its first pass begun.
void BeginPageRun();
// The start configuration's row and readouts (pass 0).
void NotePageStartConfiguration();
// The row and readouts of the sweep just made, and its energy added to the
// means of the temperature in use once it has settled.
void NotePageSweep();
// The temperature in use changed: its exact values to the script, its
// means (new, or those of an earlier hold at that temperature) settling.
void NotePageTemperature();
// The current run's Start, counted from 1 since the page was loaded; 0
// before the first.
long PageRunStart();
// Sweeps made in the current run (the pass of its latest row).
long PageRunSweeps();
