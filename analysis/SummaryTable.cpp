#include "SummaryTable.h"

#include <cstdio>

namespace {
constexpr const char* Header = "observable,mean,error,tau,exact\n";
constexpr int ValueDigits = 10;
constexpr int ErrorDigits = 3;
constexpr int TauDigits = 4;

std::string Number(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}
}  // namespace

SummaryCells FormatSummaryCells(const SummaryRow& row)
{
    SummaryCells cells;
    cells.mean = Number(row.estimate.mean, ValueDigits);
    cells.error = Number(row.estimate.error, ErrorDigits);
    cells.tau = Number(row.estimate.tau, TauDigits);
    if (row.exact)
        cells.exact = Number(*row.exact, ValueDigits);
    if (!row.estimate.Reliable())
        cells.note = "short";
    return cells;
}

std::string FormatSummaryCsv(const std::vector<SummaryRow>& rows)
{
    std::string csv = Header;
    for (const SummaryRow& row : rows) {
        const SummaryCells cells = FormatSummaryCells(row);
        csv += SummaryObservableName(row.observable);
        csv += ',' + cells.mean + ',' + cells.error + ',' + cells.tau + ',' + cells.exact + '\n';
    }
    return csv;
}

std::string ShortRunNotice(const std::vector<SummaryRow>& rows)
{
    std::string names;
    for (const SummaryRow& row : rows)
        if (!row.estimate.Reliable())
            names += std::string(names.empty() ? "" : ", ") + SummaryObservableName(row.observable);
    if (names.empty())
        return "";
    return "run too short for reliable errors of " + names + " (each Start needs at least " +
           Number(ReliableLengthInTau, 3) + " tau of sweeps after the discarded ones, " +
           Number(DerivedReliableLengthInTau, 3) +
           " for specific_heat and susceptibility); the numbers are printed anyway";
}
