#pragma once
// What one Start's analysis in a chains file may hold: the numbers a Start
// of its ensemble, analysed by AnalyseChain, can have and no others, so
// that a file edited and sealed again with a fresh checksum is still
// refused if it says what no run can. The rules of each field are in
// EstimateFields.h (FieldRule); here they are applied with the ensemble's
// settings:
//
// - discarded: the discard of the first line, or with --discard auto at
//   most LargestEquilibrationCut of the sweeps;
// - a row for each observable SummaryHasRow gives at the ensemble's point,
//   and for the others ObservableEstimate{} to the bit;
// - in each row, count the sweeps kept (sweeps - discarded), chains 1,
//   errors and taus finite and not negative (NaN exactly where fewer than
//   two sweeps were kept), the drift test's chi-square finite, not negative
//   and 0 without its degree of freedom, which is 0 or 1 (0 below four
//   sweeps), lengthNeededInTau the observable's own, flags false below two
//   sweeps, and the slowest mode's numbers the same in every row;
// - means finite and where the observable can be: |e| <= 2 + |H| (to
//   rounding), |m|, m^2 and (with heat-bath updates, one attempt a site)
//   the acceptance in 0 ... 1, m in -1 ... 1, N <m^2> / T and the
//   acceptance of cluster updates not negative. The specific heat and the
//   susceptibility are variances less their rounding, which may take them
//   a hair below 0: finite is all they are held to;
// - a reweighted grid (--reweight, --critical) only at zero field, as
//   Reweight makes it: temperatures ascending above 0, blocks and
//   effective samples that the kept sweeps allow, far exactly where the
//   effective samples are below a tenth of them, values and errors finite.

#include "ChainsFile.h"

#include <string>

// Empty if the Start's analysis is one its ensemble can give; otherwise a
// few words on the first thing that is not ("its energy's count is 0, not
// the 900 sweeps it kept").
std::string StartAnalysisFault(const ChainResult& chain, const EnsembleSettings& settings);
