#include "EquilibrationCut.h"

#include "Autocorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

size_t LargestEquilibrationCut(size_t sweeps)
{
    if (sweeps < 2 * static_cast<size_t>(EquilibrationCandidates))
        return 0;
    return static_cast<size_t>(EquilibrationCandidates) * sweeps / (2 * EquilibrationCandidates);
}

size_t ChooseEquilibrationCut(const ChainSeries& series)
{
    const size_t n = series.energy.size();
    if (LargestEquilibrationCut(n) == 0)
        return 0;
    // Evenly spaced cuts, and 1, 2, 4, ... below the first of them for a
    // start that relaxes in a few sweeps.
    std::vector<size_t> cuts;
    for (int k = 0; k <= EquilibrationCandidates; ++k)
        cuts.push_back(static_cast<size_t>(k) * n / (2 * EquilibrationCandidates));
    for (size_t cut = 1; cut < cuts[1]; cut *= 2)
        cuts.push_back(cut);
    // The energy's best cut serves every observable: the energy relaxes
    // from a start far and fast, and its tau is well measured in any
    // stretch, where |m|'s is least where its slow mode happened not to
    // show, and a cut chosen by it favoured exactly those stretches.
    size_t best = 0;
    double mostIndependent = -1.0;
    for (const size_t cut : cuts) {
        const std::vector<double> kept(series.energy.begin() + static_cast<std::ptrdiff_t>(cut), series.energy.end());
        // Chodera's (n - t0) / (2 tau) over the kept variance: 1 / error^2
        // of the mean. A hot start's first few sweeps, far off but soon
        // gone, lower tau and so raise (n - t0) / (2 tau); they raise the
        // variance far more.
        const SeriesEstimate e = EstimateSeries(kept);
        const double tau = std::isfinite(e.tau) && e.tau > 0.5 ? e.tau : 0.5;
        const double independent = static_cast<double>(n - cut) / (2.0 * tau * e.variance);
        if (std::isfinite(independent) && independent > mostIndependent) {
            mostIndependent = independent;
            best = cut;
        }
    }
    return best;
}
