#include "SummaryTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr const char* Header = "observable,mean,error,tau,exact,tau_error,note\n";
constexpr int ValueDigits = 10;
constexpr int ErrorDigits = 3;
constexpr int TauDigits = 4;

std::string Number(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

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

SummaryCells FormatSummaryCells(const SummaryRow& row)
{
    const ObservableEstimate& e = row.estimate;
    const bool estimated = Estimated(e);
    SummaryCells cells;
    cells.mean = Number(e.mean, ValueDigits);
    if (estimated) {
        cells.error = Number(e.error, ErrorDigits);
        cells.tau = Number(e.tau, TauDigits);
        cells.tauError = Number(e.tauError, ErrorDigits);
    }
    if (row.exact)
        cells.exact = Number(*row.exact, ValueDigits);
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

std::vector<std::string> SummaryNotices(const std::vector<SummaryRow>& rows)
{
    std::vector<std::string> notices;
    for (const SummaryRow& row : rows) {
        const std::string name = SummaryObservableName(row.observable);
        const ObservableEstimate& e = row.estimate;
        switch (row.note) {
        case SummaryNote::None: break;
        case SummaryNote::Short: {
            if (row.tauOutlier && Estimated(e) && e.Reliable()) {
                notices.push_back(name + ": short: a Start's tau, even at its upper bound, is below the other "
                                         "Starts' mean: its slow mode did not show; run longer");
                break;
            }
            const double bound = e.lengthTau + TauUpperBoundErrors * e.lengthTauError;
            const double slowBound = e.slowestTau + TauUpperBoundErrors * e.slowestTauError;
            const std::string sweeps = std::to_string(e.count);
            if (!PositiveNumber(bound) || !PositiveNumber(slowBound)) {
                notices.push_back(name + ": short: no error can be estimated from " + sweeps +
                                  " sweeps a Start; run longer");
                break;
            }
            // No window up to the longest searched: tau is more than that window's.
            const std::string tau = e.windowFound ? Number(e.lengthTau, 3) + " and up to " + Number(bound, 3)
                                                  : "above " + Number(e.lengthTau, 3);
            std::string slowTau = e.slowestWindowFound
                                            ? Number(e.slowestTau, 3) + " and up to " + Number(slowBound, 3)
                                            : "above " + Number(e.slowestTau, 3);
            // Near Tc the dynamics' known slowness says more than the run can.
            if (e.expectedSlowestTau > slowBound)
                slowTau += ", near Tc at least " + Number(e.expectedSlowestTau, 3) + " by critical slowing down";
            std::string line = name + ": short: each Start needs at least " + Number(e.lengthNeededInTau, 3) +
                               " tau of sweeps after the discarded ones, tau being " + tau + ", and " +
                               Number(SlowModeLengthInTau, 3) + " of the slowest mode's, " + slowTau +
                               "; it has " + sweeps + "; ";
            notices.push_back(line + (Estimated(e) ? "the error cannot be trusted" : "no error given"));
            break;
        }
        case SummaryNote::Drift:
            notices.push_back(name +
                              ": drift: the halves of the Starts' kept sweeps, their first sweeps against the rest, or "
                              "the Starts among themselves, disagree beyond their errors; discard more sweeps or "
                              "run longer");
            break;
        case SummaryNote::Stuck:
            notices.push_back(name +
                              ": stuck: below Tc a Start's |m| is far below Yang's equilibrium value (a striped "
                              "state of a hot start); measure below Tc from a cold start");
            break;
        }
    }
    return notices;
}

namespace {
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
        const std::string also = longer.empty() ? "" : " (" + Number(most, 3) + " for " + longer + ")";
        return "each Start's " + std::to_string(rows.front().estimate.count) +
               " sweeps after the discarded ones are fewer than " + Number(ReliableLengthInTau, 3) +
               " of the row's tau" + also + " or " + Number(SlowModeLengthInTau, 3) +
               " of the slowest mode's, each tau at its upper bound tau + " + Number(TauUpperBoundErrors, 3) +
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
