#pragma once
// The equilibration cut chosen from the data: how many sweeps at the front
// of a Start's series to leave out.
//
// After J. D. Chodera, J. Chem. Theory Comput. 12 (2016) 1799: of the
// candidate cuts t0, the one that keeps the most effectively independent
// samples, (n - t0) / (2 tau(t0)), tau(t0) the integrated autocorrelation
// time of what is left; here counted in units of the kept variance
// sigma^2(t0), so that the cut gives the smallest error of the mean: a hot
// start's first few sweeps lower tau (and so pass Chodera's count) but
// raise sigma^2 far more. A cut too early keeps the drift of the start, which makes
// tau large; a cut too late throws samples away. The energy's cut serves
// every observable: with |m|'s too (the later of the two, as before) the
// cut went where |m|'s tau came out lowest, the stretch in which its slow
// mode happened not to show, and |m|'s errors were 0.58 of the spread at
// T = 2.4 in a 64-seed audit. A start's transient that the cut leaves is
// caught as drift (RunSummary.h).

#include "RunSummary.h"

#include <cstddef>

constexpr int EquilibrationCandidates = 20;   // cuts at 0, n/40, 2n/40, ... up to half the series, and 1, 2, 4, ... below n/40

// Contract: the series' three vectors of the same length. Fewer than
// 2 * EquilibrationCandidates sweeps give 0. At most
// LargestEquilibrationCut of the series' length.
size_t ChooseEquilibrationCut(const ChainSeries& series);

// The latest cut ChooseEquilibrationCut can make in a series of this many
// sweeps: half of it, rounded down; 0 below 2 * EquilibrationCandidates.
size_t LargestEquilibrationCut(size_t sweeps);
