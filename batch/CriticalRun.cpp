/*
 * Turns a plan's reweighted Starts into the input of the finite-size scaling analysis and into
 * text. CriticalSizesOf puts the sizes in ascending order, CriticalInputOf splits each Start's
 * grid into one curve per quantity, and FormatCriticalCurves averages those curves over the
 * Starts, taking only the far mark from the pooled grid. One index stands for the same size, and
 * another for the same grid temperature, in all the lists involved.
 */
#include "CriticalRun.h"

#include "ReweightTable.h"
#include "RunSettings.h"
#include "SummaryTable.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int MeanDigits = 10;
constexpr int ErrorDigits = 3;
const char* const CurvesHeader = "size,temperature,binder,binder_error,susceptibility,susceptibility_error,"
                                 "abs_magnetisation,abs_magnetisation_error,far\n";

// Mean and spread over sqrt(runs) of the runs' values at grid point k.
ReweightedValue Curve(const std::vector<std::vector<double>>& runs, size_t k)
{
    // There must be at least one run, or the mean divides by zero; each run must reach grid point
    // k.
    const double n = static_cast<double>(runs.size());
    double sum = 0.0;
    for (const std::vector<double>& run : runs)
        sum += run[k];
    const double mean = sum / n;
    double squares = 0.0;
    for (const std::vector<double>& run : runs)
        squares += (run[k] - mean) * (run[k] - mean);
    // Runs of 1 and 3 give mean 2, squares 2 and error sqrt(2 / 1 / 2) = 1. A single run has no
    // spread, so its error is NaN.
    return {mean, runs.size() > 1 ? std::sqrt(squares / (n - 1.0) / n) : NAN};
}
}  // namespace

static_assert(FewestCriticalGridPoints == static_cast<size_t>(CurveFitPoints),
              "the options ask for as many grid points as each local fit takes");

CriticalSizes CriticalSizesOf(const RunPlan& plan, const std::vector<std::vector<ChainResult>>& chains)
{
    std::vector<size_t> order(plan.points.size());
    for (size_t p = 0; p < order.size(); ++p)
        order[p] = p;
    // Indices are sorted, not the points, so that each size stays with its own chains: sides 24
    // and 12 give the order 1, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&plan](size_t a, size_t b) { return plan.points[a].size < plan.points[b].size; });
    CriticalSizes sizes;
    sizes.grid = plan.options.reweight;
    for (const size_t p : order) {
        sizes.sides.push_back(plan.points[p].size);
        sizes.chains.push_back(chains[p]);
    }
    return sizes;
}

CriticalInput CriticalInputOf(const CriticalSizes& sizes)
{
    CriticalInput input;
    input.temperatures = sizes.grid;
    for (size_t s = 0; s < sizes.sides.size(); ++s) {
        SizeRuns runs;
        runs.side = sizes.sides[s];
        for (const ChainResult& chain : sizes.chains[s]) {
            // Declared afresh for each Start, since they are moved away below.
            std::vector<double> u, chi, m;
            for (const ReweightedPoint& point : chain.reweighted) {
                u.push_back(point.binderCumulant.value);
                chi.push_back(point.susceptibility.value);
                m.push_back(point.absMagnetisation.value);
            }
            runs.binder.push_back(std::move(u));
            runs.susceptibility.push_back(std::move(chi));
            runs.absMagnetisation.push_back(std::move(m));
        }
        input.sizes.push_back(std::move(runs));
    }
    return input;
}

std::string FormatCriticalCurves(const CriticalSizes& sizes)
{
    const CriticalInput input = CriticalInputOf(sizes);
    std::string csv = CurvesHeader;
    for (size_t s = 0; s < input.sizes.size(); ++s) {
        const SizeRuns& runs = input.sizes[s];
        // Indexed by k alongside the grid, so the chains must carry one reweighted point per grid
        // temperature.
        const std::vector<PooledReweight> pooled = PoolReweighted(sizes.chains[s]);
        for (size_t k = 0; k < input.temperatures.size(); ++k) {
            csv += std::to_string(runs.side) + ',' + ShortestDecimal(input.temperatures[k]);
            // The order here must stay that of the columns in CurvesHeader.
            for (const std::vector<std::vector<double>>* values : {&runs.binder, &runs.susceptibility, &runs.absMagnetisation}) {
                const ReweightedValue v = Curve(*values, k);
                csv += ',' + SignificantDigits(v.value, MeanDigits) + ',' + SignificantDigits(v.error, ErrorDigits);
            }
            // The last field is left empty when the point is not far, which keeps the number of
            // columns the same.
            csv += pooled[k].far ? ",far\n" : ",\n";
        }
    }
    return csv;
}

std::string CriticalTableText(const CriticalAnalysis& analysis)
{
    std::string text;
    for (const std::string& line : FormatCriticalAnalysis(analysis))
        text += line + '\n';
    return text;
}
