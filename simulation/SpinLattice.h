#pragma once
// The physics: a 250 x 250 periodic Ising lattice (J = 1, z = 4, T = 2.4)
// updated by single-spin heat-bath moves at randomly chosen sites.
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
constexpr double InverseTemperature = 1.0 / 2.4;              // 0.4166666666666667
constexpr int AcceptTableSize = 17;                           // energy changes -8 ... 8

// Lattice[i][j]: spin at row i (screen x), column j (screen y), 0 or 1.
extern Spin Lattice[LatticeSide][LatticeSide];
// Periodic neighbours, shared by both indices: k + 1 and k - 1 modulo 250.
extern int32_t NextIndex[LatticeSide];
extern int32_t PrevIndex[LatticeSide];
// AcceptTable[k]: heat-bath probability of a flip that changes the energy by
// (k - 8) J. Only k = 0, 4, 8, 12, 16 occur.
extern double AcceptTable[AcceptTableSize];
// Flips accepted since program start (not part of the model: lets drivers
// and tests count what a sweep did).
extern uint64_t AcceptedFlipCount;

void BuildNeighbourTables();
// One draw per site, i outer and j inner: Lattice[i][j] = draw mod 2; paints
// every visible cell once.
void FillStartConfiguration();
void BuildAcceptTable();
// The same as AttemptsPerSweep calls of TrySpinFlip: the same draws, flips
// and painter calls in the same order, all made before it returns. It works
// on a packed copy of Lattice and writes it back before returning, so the
// painter must not read Lattice (it is handed every spin it shows).
void Sweep();
// Draws i, j and u (in that order), flips the spin if u < AcceptTable[k] and
// paints it if visible. Exactly three draws, accepted or not.
void TrySpinFlip();
