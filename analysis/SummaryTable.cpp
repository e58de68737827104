#include "SummaryTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr const char* Header = "observable,mean,error,tau,exact,tau_error,note\n";
constexpr int ValueDigits = 10;
constexpr int ErrorDigits = 3;
constexpr int TauDigits = 4;

bool PositiveNumber(double value)
{
    return value > 0.0 && std::isfinite(value);
}

// Whether the row has an error estimate to print at all: a window found for
// tau and as many tau of sweeps as the observable needs by tau's point
// estimate (by its upper bound, the note tells), and a positive error.
bool Estimated(const ObservableEstimate& e)
{
    return e.windowFound && PositiveNumber(e.error) && PositiveNumber(e.tau) && PositiveNumber(e.lengthTau) &&
           std::isfinite(e.tauError) && e.tauError >= 0.0 &&
           static_cast<double>(e.count) >= e.lengthNeededInTau * e.lengthTau;
}
}  // namespace

std::string SignificantDigits(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

SummaryCells FormatSummaryCells(const SummaryRow& row)
{
    const ObservableEstimate& e = row.estimate;
    const bool estimated = Estimated(e);
    SummaryCells cells;
    cells.mean = SignificantDigits(e.mean, ValueDigits);
    if (estimated) {
        cells.error = SignificantDigits(e.error, ErrorDigits);
        cells.tau = SignificantDigits(e.tau, TauDigits);
        cells.tauError = SignificantDigits(e.tauError, ErrorDigits);
    }
    if (row.exact)
        cells.exact = SignificantDigits(*row.exact, ValueDigits);
    cells.note = SummaryNoteName(!estimated && row.note == SummaryNote::None ? SummaryNote::Short : row.note);
    return cells;
}

std::string FormatSummaryCsv(const std::vector<SummaryRow>& rows)
{
    std::string csv = Header;
    for (const SummaryRow& row : rows) {
        const SummaryCells cells = FormatSummaryCells(row);
        csv += SummaryObservableName(row.observable);
        csv += ',' + cells.mean + ',' + cells.error + ',' + cells.tau + ',' + cells.exact + ',' + cells.tauError +
               ',' + cells.note + '\n';
    }
    return csv;
}

namespace {
// The sweeps after the discarded ones that each Start of the short rows
// would need by their taus' point estimates: their own (lengthNeededInTau
// of them) and the slowest mode's (SlowModeLengthInTau, never below the
// floor). A lower estimate, as the upper bounds the rows are judged by
// shrink only as a run grows. 0 where a short row has no tau to go by (no
// window found for it or the slowest mode) or is short only as an outlier
// among the Starts, which a longer run need not mend.
double SweepsNeeded(const std::vector<SummaryRow>& rows)
{
    double most = 0.0;
    for (const SummaryRow& row : rows) {
        if (row.note != SummaryNote::Short)
            continue;
        const ObservableEstimate& e = row.estimate;
        if (row.tauOutlier && e.Reliable())
            continue;
        if (!e.windowFound || !PositiveNumber(e.lengthTau) || !e.slowestWindowFound || !PositiveNumber(e.slowestTau))
            return 0.0;
        most = std::max({most, e.lengthNeededInTau * e.lengthTau,
                         SlowModeLengthInTau * std::max(e.slowestTau, e.expectedSlowestTau)});
    }
    return most;
}

// x (> 0) rounded up to two significant digits, as a whole number: 24537 as
// "25000".
std::string TwoDigitsUp(double x)
{
    const double unit = std::max(1.0, std::pow(10.0, std::floor(std::log10(x)) - 1.0));
    return SignificantDigits(std::ceil(x / unit) * unit, 17);
}

// Why rows with the note cannot be trusted, and what to do, for the first
// line of its kind; all rows of the point, for what they share.
std::string NoteExplanation(SummaryNote note, const std::vector<SummaryRow>& rows)
{
    switch (note) {
    case SummaryNote::None: break;
    case SummaryNote::Short: {
        std::string longer;   // the rows whose errors need more tau of sweeps
        double most = ReliableLengthInTau;
        for (const SummaryRow& row : rows)
            if (row.estimate.lengthNeededInTau > ReliableLengthInTau) {
                longer += std::string(longer.empty() ? "" : ", ") + SummaryObservableName(row.observable);
                most = std::max(most, row.estimate.lengthNeededInTau);
            }
        const std::string also = longer.empty() ? "" : " (" + SignificantDigits(most, 3) + " for " + longer + ")";
        return "each Start's " + std::to_string(rows.front().estimate.count) +
               " sweeps after the discarded ones are fewer than " + SignificantDigits(ReliableLengthInTau, 3) +
               " of the row's tau" + also + " or " + SignificantDigits(SlowModeLengthInTau, 3) +
               " of the slowest mode's, each tau at its upper bound tau + " + SignificantDigits(TauUpperBoundErrors, 3) +
               " tau_error and near Tc at least what critical slowing down gives; or a Start's tau, even at its "
               "upper bound, is below the other Starts' mean, its slow mode unseen; an empty error: even tau's "
               "point estimate asks for more sweeps; run longer";
    }
    case SummaryNote::Drift:
        return "the halves of the Starts' kept sweeps, their first sweeps against the rest, or the Starts among "
               "themselves, disagree beyond their errors; discard more sweeps or run longer";
    case SummaryNote::Stuck:
        return "below Tc a Start's |m| is far below Yang's equilibrium value (a striped state of a hot start); "
               "measure below Tc from a cold start (--start cold, or auto)";
    }
    return "";
}
}  // namespace

std::vector<std::string> SummarisedNotices(const std::vector<SummaryRow>& rows, NoticesExplained& explained)
{
    std::vector<std::string> lines;
    for (const SummaryNote note : {SummaryNote::Short, SummaryNote::Drift, SummaryNote::Stuck}) {
        std::string names;
        for (const SummaryRow& row : rows)
            if (row.note == note)
                names += std::string(names.empty() ? "" : ", ") + SummaryObservableName(row.observable);
        if (names.empty())
            continue;
        std::string line = std::string(SummaryNoteName(note)) + " (" + names + ")";
        if (note == SummaryNote::Short)
            if (const double needed = SweepsNeeded(rows); needed > static_cast<double>(rows.front().estimate.count))
                line += ", each Start needing " + TwoDigitsUp(needed) + " sweeps or more after the discarded ones";
        if (bool& given = explained.given[static_cast<int>(note)]; !given) {
            line += ": " + NoteExplanation(note, rows);
            given = true;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string DiscardNotice(const std::vector<ChainResult>& chains)
{
    std::vector<size_t> cuts;
    for (const ChainResult& chain : chains)
        cuts.push_back(chain.discarded);
    std::sort(cuts.begin(), cuts.end());
    if (cuts.front() == cuts.back())
        return "discarded " + std::to_string(cuts.front()) + " sweeps of each Start";
    return "discarded " + std::to_string(cuts.front()) + " ... " + std::to_string(cuts.back()) +
           " sweeps a Start (median " + std::to_string(cuts[cuts.size() / 2]) + ")";
}

std::string ClusterNotice(const std::vector<ChainResult>& chains, int sites)
{
    double clusters = 0.0, flipped = 0.0;
    unsigned long long fewest = chains.front().clustersPerSweep, most = fewest;
    for (const ChainResult& chain : chains) {
        const ObservableEstimate& acceptance = chain.observables[static_cast<int>(SummaryObservable::Acceptance)];
        clusters += static_cast<double>(chain.clustersPerSweep) * static_cast<double>(acceptance.count);
        flipped += acceptance.mean * sites * static_cast<double>(acceptance.count);
        fewest = std::min(fewest, chain.clustersPerSweep);
        most = std::max(most, chain.clustersPerSweep);
    }
    if (most == 0 || clusters <= 0.0)
        return "";
    char size[32];
    std::snprintf(size, sizeof size, "%.4g", flipped / clusters);
    const std::string count =
        fewest == most ? std::to_string(fewest) : std::to_string(fewest) + " ... " + std::to_string(most);
    return "wolff: " + count + " clusters a sweep, of " + size + " spins on average";
}
