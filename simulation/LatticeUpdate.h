#pragma once
// The sweep run control makes at each pass, by the update rule in force: the
// window's heat-bath sweep (SpinLattice.h), or a cluster update
// (ClusterUpdates.h) at zero field.
//
// A Wolff sweep is a fixed number of cluster flips for the whole Start,
// chosen so that a sweep flips about as many spins as the lattice has: at
// the Start's first sweep, before its own clusters, WolffCalibrationSweeps
// sweeps of clusters until side^2 spins have flipped are made, and the
// count is side^2 * clusters / spins flipped over the last half of them
// (WolffClustersPerSweep), rounded up. A sweep that stops once side^2 spins
// have flipped would end more often after a large cluster, and its last
// state is not Boltzmann-distributed: a count fixed before the sweep begins
// leaves every sweep's end an honest sample. The calibration's draws and
// flips are the first sweep's. A Swendsen-Wang sweep is one update of every
// cluster.

#include "ModelChoice.h"

#include <cstdint>

constexpr int WolffCalibrationSweeps = 20;

// Read at every sweep; DefaultUpdateRule at program start and after
// ResetSimulationState(). Set like the other settings (SpinLattice.h),
// before a Start. Contract: a cluster rule only at zero field (the caller
// checks).
void SetUpdateRule(UpdateRule rule);
UpdateRule CurrentUpdateRule();

// Called by run control once the start configuration is made, before the
// first pass: the next sweep is the Start's first.
void BeginUpdates();

// One sweep by the rule in force, with the temperature in force (a cluster
// rule reads it at every sweep, as the heat-bath's table is rebuilt from
// it): heat-bath through Sweep(); a cluster rule adds the spins it flipped
// to AcceptedFlipCount.
void UpdateSweep();

// The Wolff clusters a sweep makes in the Start being made (0 before its
// first sweep, and for other rules).
int64_t WolffClustersInUse();
