#pragma once
// A temperature scan's summary as one CSV table: a row per temperature, the
// observables side by side, ready for plotting with error bars.

#include "RunSummary.h"

#include <string>
#include <vector>

// One temperature's summary: the temperature as it is to be shown and the
// rows CombineChains gave there.
struct ScanPoint {
    std::string temperature;
    std::vector<SummaryRow> rows;
};

// Header "temperature" and, for each observable of the first point's rows,
// NAME, NAME_error, NAME_exact and NAME_note; then one line per point, each
// line ending in '\n'. The cells are FormatSummaryCells' (SummaryTable.h),
// so each line holds exactly the numbers that the single table of that
// temperature prints. Contract: at least one point, every point with the
// same observables in the same order.
std::string FormatScanCsv(const std::vector<ScanPoint>& points);
