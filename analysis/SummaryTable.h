#pragma once
// The run's summary as text: the CSV table and the one-line notice of a run
// too short for its error bars.

#include "RunSummary.h"

#include <string>
#include <vector>

// Header "observable,mean,error,tau,exact" and one line per row, each line
// ending in '\n'. Numbers in C-locale printf %g form: mean and exact with
// 10 significant digits (more than any error warrants, so nothing is lost to
// rounding), error with 3 and tau (in sweeps) with 4; "nan" where a value
// could not be estimated, "inf" for the exact specific heat at Tc; exact
// empty where there is none.
std::string FormatSummaryCsv(const std::vector<SummaryRow>& rows);

// One row's cells exactly as the table prints them, for tables that show
// the same numbers in another arrangement (ScanTable.h). note: "short" when
// the row is not Reliable(), else empty.
struct SummaryCells {
    std::string mean, error, tau, exact, note;
};
SummaryCells FormatSummaryCells(const SummaryRow& row);

// Empty if every row is reliable; otherwise one line without a trailing
// newline, naming the rows whose runs were too short.
std::string ShortRunNotice(const std::vector<SummaryRow>& rows);
