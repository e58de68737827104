// series-tau: reads one number a line from standard input and prints what
// the statistics library makes of the series, for comparison with other
// implementations on the same series:
//   tau tauError window cut
// the integrated autocorrelation time by the automatic window (without the
// slow tail, which needs a chain's other observables), its error, the
// window, and the equilibration cut ChooseEquilibrationCut picks for it.
#include "Autocorrelation.h"
#include "EquilibrationCut.h"
#include "RunSummary.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<double> values;
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            values.push_back(std::stod(line));
        } catch (const std::exception&) {
            std::fprintf(stderr, "series-tau: not a number: '%s'\n", line.c_str());
            return 2;
        }
    }
    const SeriesEstimate estimate = EstimateSeries(values);
    ChainSeries series;
    for (const double v : values)
        series.Add(v, 0.0, 0.0);
    std::printf("%.17g %.17g %zu %zu\n", estimate.tau, estimate.tauError, estimate.window,
                ChooseEquilibrationCut(series));
    return 0;
}
