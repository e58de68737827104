#pragma once
// The run's summary as text: the CSV table and the notices of rows whose
// numbers cannot be trusted.

#include "RunSummary.h"

#include <string>
#include <vector>

// Header "observable,mean,error,tau,exact,tau_error,note" and one line per
// row, each line ending in '\n'. Numbers in C-locale printf %g form: mean
// and exact with 10 significant digits (more than any error warrants, so
// nothing is lost to rounding), error and tau_error with 3 and tau (in
// sweeps) with 4; exact empty where there is none; note the row's
// SummaryNoteName. Where no error can be given (no window found for tau,
// fewer sweeps a Start than the observable needs by tau's point estimate,
// 50 or 100 tau, or an error that is not a positive number: no fluctuation
// at all), error, tau and tau_error are empty and the note is short
// (unless it says more).
std::string FormatSummaryCsv(const std::vector<SummaryRow>& rows);

// value in C-locale printf %.*g form with digits significant digits, as
// the tables print their numbers.
std::string SignificantDigits(double value, int digits);

// One row's cells exactly as the table prints them, for tables that show
// the same numbers in another arrangement (ScanTable.h): error, tau and
// tauError empty where no error can be given (as above), note the row's
// SummaryNoteName ("short" also where no error can be given).
struct SummaryCells {
    std::string mean, error, tau, exact, tauError, note;
};
SummaryCells FormatSummaryCells(const SummaryRow& row);

// The note kinds whose explanation the notices of a run have given: each
// goes out once, with the first line of its kind (SummarisedNotices).
struct NoticesExplained {
    bool given[SummaryNoteKinds] = {};
};

// The notices of one point of a run (a single run, or one temperature of a
// scan) summarised: one line (without a line end) for each note the rows
// have, in the order short, drift, stuck, naming the rows that have it in
// table order, "short (energy, specific_heat)" (a short line adds the
// sweeps a Start would need at least by the rows' taus, rounded up to two
// digits, where they say and exceed the Start's); the first time a kind
// appears in explained, which then records it, the line goes on with the
// kind's explanation, ": each Start's ...". None if every row is trusted.
std::vector<std::string> SummarisedNotices(const std::vector<SummaryRow>& rows, NoticesExplained& explained);

// One line (without a line end) saying how many sweeps were left out at the
// front of each Start: "discarded N sweeps of each Start" or, where they
// differ, "discarded A ... B sweeps a Start (median M)".
// Contract: at least one chain.
std::string DiscardNotice(const std::vector<ChainResult>& chains);

// One line (without a line end) for Wolff updates: the clusters a sweep of
// the Starts flipped and their mean size in spins, from the acceptance
// (spins flipped a sweep, per site) of sites sites; empty where the chains
// count no clusters. Contract: at least one chain.
std::string ClusterNotice(const std::vector<ChainResult>& chains, int sites);
