#pragma once
// --critical: the Starts of every size at one temperature, each reweighted
// to one grid (ChainResult::reweighted), made into the input of the
// finite-size scaling analysis (CriticalPoint.h) and into curves to plot.

#include "CriticalPoint.h"
#include "RunPlan.h"
#include "RunSummary.h"

#include <string>
#include <vector>

// Every size's Starts, ascending in side, each Start reweighted to grid.
struct CriticalSizes {
    std::vector<int> sides;
    std::vector<std::vector<ChainResult>> chains;   // by side, in Start order
    std::vector<double> grid;
};

// The plan's points (one a size) with their chains as RunPieces gives them.
CriticalSizes CriticalSizesOf(const RunPlan& plan, const std::vector<std::vector<ChainResult>>& chains);

// Every Start's reweighted U, chi and <|m|> on the grid. Contract: every
// chain with the grid.
CriticalInput CriticalInputOf(const CriticalSizes& sizes);

// Header "size,temperature,binder,binder_error,susceptibility,
// susceptibility_error,abs_magnetisation,abs_magnetisation_error,far" and a
// line per size and grid temperature, ascending, each ending in '\n': a
// size's curve is the mean over its Starts and its error their spread over
// sqrt(Starts), as the analysis takes them; far as in the --reweight table
// (ReweightTable.h). Numbers in %.10g, errors in %.3g. Contract: as
// CriticalInputOf.
std::string FormatCriticalCurves(const CriticalSizes& sizes);

// The analysis's table (FormatCriticalAnalysis), each line ending in '\n'.
std::string CriticalTableText(const CriticalAnalysis& analysis);
