#pragma once
// The physics: a 250 x 250 periodic Ising lattice (J = 1, z = 4, at
// temperature T, 2.4 unless a driver chose another) updated by single-spin
// heat-bath moves at randomly chosen sites.
//
// Call order within a run: BuildNeighbourTables, FillStartConfiguration,
// BuildAcceptTable, then any number of Sweeps. Every spin stored at a visible
// site (both indices below VisibleSide) is handed to the painter.

#include "SimulationTypes.h"

#include <cstdint>

constexpr int LatticeSide = 250;
constexpr int SiteCount = LatticeSide * LatticeSide;          // 62500
constexpr int AttemptsPerSweep = SiteCount;
constexpr int VisibleSide = 170;
constexpr double CouplingJ = 1.0;
constexpr double DefaultTemperature = 2.4;                    // the window's; 1 / T = 0.4166666666666667
constexpr int AcceptTableCentre = 8;                          // the index of no energy change
constexpr int AcceptTableSize = 2 * AcceptTableCentre + 1;    // energy changes -8 ... 8

// How FillStartConfiguration sets the spins. Both make the same draws.
enum class StartKind {
    Hot,    // Lattice[i][j] = draw mod 2: a random configuration
    Cold,   // every spin 1: the ordered ground state
};
constexpr StartKind DefaultStartKind = StartKind::Hot;

// Lattice[i][j]: spin at row i (screen x), column j (screen y), 0 or 1.
extern Spin Lattice[LatticeSide][LatticeSide];
// Periodic neighbours, shared by both indices: k + 1 and k - 1 modulo 250.
extern int32_t NextIndex[LatticeSide];
extern int32_t PrevIndex[LatticeSide];
// AcceptTable[k]: heat-bath probability of a flip that changes the energy by
// (k - AcceptTableCentre) J. Only k = 0, 4, 8, 12, 16 occur.
extern double AcceptTable[AcceptTableSize];
// Flips accepted since program start (not part of the model: lets drivers
// and tests count what a sweep did).
extern uint64_t AcceptedFlipCount;

// Settings of the process, read by the operations below: DefaultTemperature
// and DefaultStartKind at program start and after ResetSimulationState().
// The window program sets them once, from its command line, before its
// window opens; batch drivers set them before a Start; the browser page's
// Start button right before it calls StartSimulation, also from inside the
// pump (only a Start's own steps read them); never otherwise from inside a
// run's operations.
//
// Contract: temperature finite and > 0 (the caller checks; nothing here
// does). Read by BuildAcceptTable, that is from the next run on.
void SetTemperature(double temperature);
double CurrentTemperature();
// Read by FillStartConfiguration, that is from the next Start on.
void SetStartKind(StartKind kind);
StartKind CurrentStartKind();

void BuildNeighbourTables();
// One draw per site, i outer and j inner: Lattice[i][j] = draw mod 2 for a
// hot start, 1 for a cold one; paints every visible cell once.
void FillStartConfiguration();
// AcceptTable[k] = 1 / (1 + exp((k - 8) J * (1 / T))) with T the current
// temperature; T = 2.4 gives the window's table bit for bit.
void BuildAcceptTable();
// The same as AttemptsPerSweep calls of TrySpinFlip: the same draws, flips
// and painter calls in the same order, all made before it returns. It works
// on a packed copy of Lattice and writes it back before returning, so the
// painter must not read Lattice (it is handed every spin it shows).
void Sweep();
// Draws i, j and u (in that order), flips the spin if u < AcceptTable[k] and
// paints it if visible. Exactly three draws, accepted or not. Not used by the
// programs: the one attempt that Sweep's kernels are tested against.
void TrySpinFlip();
