#pragma once
// A temperature scan's summary as one CSV table: a row per temperature, the
// observables side by side, ready for plotting with error bars.

#include "RunSummary.h"

#include <string>
#include <vector>

// One point's summary: its cells in the leading columns as they are to be
// shown (its temperature, or its side and temperature, ...) and the rows
// CombineChains gave there.
struct ScanPoint {
    std::vector<std::string> keys;
    std::vector<SummaryRow> rows;
};

// Header: the leading columns' names (keyNames, e.g. "temperature", or
// "size" and "temperature") and, for each observable of the first point's rows,
// NAME, NAME_error, NAME_exact and NAME_note; then one line per point, each
// line ending in '\n'. The cells are FormatSummaryCells' (SummaryTable.h),
// so each line holds exactly the numbers that the single table of that
// temperature prints. Contract: at least one point, every point with the
// same observables in the same order.
std::string FormatScanCsv(const std::vector<std::string>& keyNames, const std::vector<ScanPoint>& points);
