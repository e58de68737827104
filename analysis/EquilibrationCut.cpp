#include "EquilibrationCut.h"

#include "Autocorrelation.h"

#include <cmath>
#include <vector>

size_t ChooseEquilibrationCut(const ChainSeries& series)
{
    const size_t n = series.energy.size();
    if (n < 2 * static_cast<size_t>(EquilibrationCandidates))
        return 0;
    std::vector<double> absM(n);
    for (size_t i = 0; i < n; ++i)
        absM[i] = std::fabs(series.magnetisation[i]);
    // Evenly spaced cuts, and 1, 2, 4, ... below the first of them for a
    // start that relaxes in a few sweeps.
    std::vector<size_t> cuts;
    for (int k = 0; k <= EquilibrationCandidates; ++k)
        cuts.push_back(static_cast<size_t>(k) * n / (2 * EquilibrationCandidates));
    for (size_t cut = 1; cut < cuts[1]; cut *= 2)
        cuts.push_back(cut);
    size_t best = 0;
    double mostIndependent = -1.0;
    for (const size_t cut : cuts) {
        const std::vector<double> energy(series.energy.begin() + cut, series.energy.end());
        const std::vector<double> magnetisation(absM.begin() + cut, absM.end());
        double tau = 0.5;
        for (const SeriesEstimate& e : {EstimateSeries(energy), EstimateSeries(magnetisation)})
            if (std::isfinite(e.tau) && e.tau > tau)
                tau = e.tau;
        const double independent = static_cast<double>(n - cut) / (2.0 * tau);
        if (independent > mostIndependent) {
            mostIndependent = independent;
            best = cut;
        }
    }
    return best;
}
