#pragma once
// The physics: an L x L periodic Ising lattice (J = 1, z = 4, at temperature
// T and in a field H; L = 250, T = 2.4 and H = 0 unless a driver chose
// others) updated by single-spin heat-bath moves at randomly chosen sites.
//
// Call order within a run: BuildNeighbourTables, FillStartConfiguration,
// BuildAcceptTable, then any number of Sweeps. Every spin stored at a visible
// site (both indices below VisibleSide) is handed to the painter.

#include "ModelChoice.h"
#include "SimulationTypes.h"

#include <cstdint>

constexpr int VisibleSide = 170;
constexpr int DefaultSiteCount = DefaultLatticeSide * DefaultLatticeSide;   // 62500, the window's
constexpr double CouplingJ = 1.0;
constexpr double DefaultTemperature = 2.4;                    // the window's; 1 / T = 0.4166666666666667
constexpr int AcceptTableCentre = 8;                          // the index of no coupling energy change
constexpr int AcceptTableSize = 2 * AcceptTableCentre + 1;    // coupling energy changes -8 ... 8

// How FillStartConfiguration sets the spins. Both make the same draws.
enum class StartKind {
    Hot,    // Lattice[i][j] = draw mod 2: a random configuration
    Cold,   // every spin 1: the ordered ground state
};
constexpr StartKind DefaultStartKind = StartKind::Hot;

// Lattice[i][j]: spin at row i (screen x), column j (screen y), 0 or 1, for
// 0 <= i, j < LatticeSideInUse(); the rest of the array is not part of the
// lattice (and not kept to any value).
extern Spin Lattice[MaxLatticeSide][MaxLatticeSide];
// Periodic neighbours, shared by both indices: k + 1 and k - 1 modulo the
// side in use.
extern int32_t NextIndex[MaxLatticeSide];
extern int32_t PrevIndex[MaxLatticeSide];
// AcceptTable[s][k]: heat-bath probability of flipping spin s (0 or 1) where
// the coupling changes the energy by (k - AcceptTableCentre) J; the field
// adds its own part (BuildAcceptTable). Only k = 0, 4, 8, 12, 16 occur.
extern double AcceptTable[2][AcceptTableSize];
// Flips accepted since program start (not part of the model: lets drivers
// and tests count what a sweep did).
extern uint64_t AcceptedFlipCount;

// Settings of the process, read by the operations below: DefaultLatticeSide,
// DefaultTemperature, DefaultField and DefaultStartKind at program start and
// after ResetSimulationState(). The window program sets them once, from its
// command line, before its window opens; batch drivers set them before a
// Start; the browser page's Start button right before it calls
// StartSimulation, also from inside the pump (only a Start's own steps read
// them); never otherwise from inside a run's operations.
//
// Contract: MinLatticeSide <= side <= MaxLatticeSide (the caller checks;
// nothing here does). Read by BuildNeighbourTables, that is from the next
// Start on: CurrentLatticeSide() is the setting, LatticeSideInUse() the side
// of the lattice since then.
void SetLatticeSide(int side);
int CurrentLatticeSide();
int LatticeSideInUse();
// Contract: temperature finite and > 0 (the caller checks; nothing here
// does). Read by BuildAcceptTable, that is from the next run on.
void SetTemperature(double temperature);
double CurrentTemperature();
// The field H in units of J, in E = -J sum over pairs of s s' - H sum of s,
// s = 2 * spin - 1: a positive field favours spin 1 (white). Contract:
// finite. Read by BuildAcceptTable, that is from the next run on.
void SetField(double field);
double CurrentField();
// Read by FillStartConfiguration, that is from the next Start on.
void SetStartKind(StartKind kind);
StartKind CurrentStartKind();

// Takes the side setting as the side in use and builds its tables.
void BuildNeighbourTables();
// One draw per site, i outer and j inner: Lattice[i][j] = draw mod 2 for a
// hot start, 1 for a cold one; paints every visible cell once.
void FillStartConfiguration();
// AcceptTable[s][k] = 1 / (1 + exp(dE * (1 / T))), dE = (k - 8) J + 2 sigma H
// with sigma = 2 s - 1, the whole energy change of the flip (2 sigma (J
// times the neighbours' sum + H)), at the current temperature and field.
// T = 2.4 and H = 0 give the window's table bit for bit, in both rows.
void BuildAcceptTable();
// The same as L * L calls of TrySpinFlip (L the side in use): the same
// draws, flips and painter calls in the same order, all made before it
// returns. It works on a packed copy of Lattice and writes it back before
// returning, so the painter must not read Lattice (it is handed every spin
// it shows).
void Sweep();
// Draws i, j and u (in that order; i and j are draws mod L), flips the spin
// if u < AcceptTable[s][k] and paints it if visible. Exactly three draws,
// accepted or not. Not used by the programs: the one attempt that Sweep's
// kernels are tested against.
void TrySpinFlip();
