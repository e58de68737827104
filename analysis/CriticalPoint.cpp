/*
 * Locates the critical temperature and three exponent ratios by finite-size scaling of curves from
 * several runs at several lattice sizes. AnalyseCriticalPoint checks the input, has Estimate work
 * on all runs, then repeats Estimate on runs drawn at random with replacement; the scatter of
 * those repeats gives the errors in Finish. Estimate finds where the U curves of neighbouring
 * sizes cross, extrapolates the crossings to infinite size for Tc, and fits power laws in L at
 * that Tc. Curves are read between grid points through the weights of FitAt, which depend only on
 * the grid and the temperature and so serve each size and run alike.
 */
#include "CriticalPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {
constexpr int NewtonSteps = 30;
constexpr double NewtonTolerance = 1e-12;

// The linear weights that give a quadratic's value and slope at t0 from the
// CurveFitPoints grid values nearest t0, fitted by least squares:
// value = sum of value[k] y[first + k], slope likewise.
struct LocalFit {
    size_t first = 0;
    std::vector<double> value, slope;
};

// Needs at least CurveFitPoints grid values, strictly ascending, which CheckInput ensures: with
// fewer, grid.size() - w would wrap round.
LocalFit FitAt(const std::vector<double>& grid, double t0)
{
    const size_t w = static_cast<size_t>(CurveFitPoints);
    // Starts with the window roughly centred on t0 and pushed inside the grid; on an uneven grid,
    // or near an end, the loops below then move it. With 3 points on the grid 1, 2, 2.1, 2.2 and
    // t0 = 1.9 it starts at 1, 2, 2.1 and slides right once, as 2.2 is 0.3 away and 1 is 0.9 away.
    size_t first = static_cast<size_t>(std::lower_bound(grid.begin(), grid.end(), t0) - grid.begin());
    first = first > w / 2 ? first - w / 2 : 0;
    first = std::min(first, grid.size() - w);
    // Widen to the nearest points: slide while the far end is closer.
    while (first > 0 && t0 - grid[first - 1] < grid[first + w - 1] - t0)
        --first;
    while (first + w < grid.size() && grid[first + w] - t0 < t0 - grid[first])
        ++first;
    double s[5] = {};   // sums of dt^0 ... dt^4
    for (size_t k = 0; k < w; ++k) {
        // Measured from t0, the quadratic's constant term is its value at t0 and its linear
        // coefficient its slope there, so two rows of the inverse are all that is needed.
        const double dt = grid[first + k] - t0;
        double p = 1.0;
        for (double& sum : s) {
            sum += p;
            p *= dt;
        }
    }
    // The normal matrix [[s0 s1 s2] [s1 s2 s3] [s2 s3 s4]] inverted; rows 0
    // and 1 of its inverse applied to (1, dt, dt^2) give the weights.
    const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    // For dt = -1, 0, 1 the sums are 3, 0, 2, 0, 2 and det is 4; the value weights come out as 0,
    // 1, 0 and the slope weights as -0.5, 0, 0.5, the central difference.
    const double det = a * (c * e - d * d) - b * (b * e - c * d) + c * (b * d - c * c);
    const double i00 = (c * e - d * d) / det, i01 = (c * d - b * e) / det, i02 = (b * d - c * c) / det;
    const double i11 = (a * e - c * c) / det, i12 = (b * c - a * d) / det;
    LocalFit fit;
    fit.first = first;
    for (size_t k = 0; k < w; ++k) {
        const double dt = grid[first + k] - t0;
        fit.value.push_back(i00 + i01 * dt + i02 * dt * dt);
        fit.slope.push_back(i01 + i11 * dt + i12 * dt * dt);
    }
    return fit;
}

double Apply(const std::vector<double>& weights, size_t first, const std::vector<double>& y)
{
    double sum = 0.0;
    for (size_t k = 0; k < weights.size(); ++k)
        sum += weights[k] * y[first + k];
    return sum;
}

// One size's curves over the runs drawn: their mean, and what each run
// gives, for the errors.
struct Curves {
    int side = 0;
    // Pointers into the caller's CriticalInput, which has to outlive this. A run drawn twice
    // appears twice and so counts double in the means and errors.
    std::vector<const std::vector<double>*> binder, susceptibility, absMagnetisation;   // one per run drawn
    std::vector<double> meanBinder, meanSusceptibility, meanAbsMagnetisation;
};

std::vector<double> MeanOf(const std::vector<const std::vector<double>*>& runs)
{
    std::vector<double> mean(runs.front()->size(), 0.0);
    for (const std::vector<double>* run : runs)
        for (size_t k = 0; k < mean.size(); ++k)
            mean[k] += (*run)[k] / static_cast<double>(runs.size());
    return mean;
}

// Mean and standard error over the runs of what fit weights give.
struct MeanError {
    double mean, error;
};

// Needs two runs or more, as it divides by r - 1. Run values 1 and 3 give the mean 2, the variance
// (10 - 8) / 1 = 2 and the error sqrt(2 / 2) = 1.
MeanError OverRuns(const std::vector<const std::vector<double>*>& runs, const std::vector<double>& weights,
                   size_t first)
{
    const double r = static_cast<double>(runs.size());
    double sum = 0.0, squares = 0.0;
    for (const std::vector<double>* run : runs) {
        const double v = Apply(weights, first, *run);
        sum += v;
        squares += v * v;
    }
    const double mean = sum / r;
    // Rounding can leave the difference of nearly equal sums slightly below 0, whose square root
    // would be NaN.
    const double variance = std::max(0.0, (squares - r * mean * mean) / (r - 1.0));
    return {mean, std::sqrt(variance / r)};
}

struct Line {
    double intercept = 0.0, slope = 0.0, chiSquare = 0.0;
    int degrees = 0;
};

// Weighted least squares y = intercept + slope x.
Line FitLine(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& sigma)
{
    double s = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 1.0 / (sigma[i] * sigma[i]);
        s += w;
        sx += w * x[i];
        sy += w * y[i];
        sxx += w * x[i] * x[i];
        sxy += w * x[i] * y[i];
    }
    const double det = s * sxx - sx * sx;
    Line line;
    line.slope = (s * sxy - sx * sy) / det;
    line.intercept = (sxx * sy - sx * sxy) / det;
    for (size_t i = 0; i < x.size(); ++i) {
        const double r = (y[i] - line.intercept - line.slope * x[i]) / sigma[i];
        line.chiSquare += r * r;
    }
    line.degrees = static_cast<int>(x.size()) - 2;
    return line;
}

// An empty failure means that the fits are all set; otherwise the members hold only what was
// reached before it.
struct PointEstimates {
    std::string failure;
    std::vector<BinderCrossing> crossings;
    Line tc, gamma, beta, inverseNu;
};

// Where U of the larger size falls below the smaller's, by Newton from the
// grid's sign change; NaN if there is none.
double CrossingOf(const std::vector<double>& grid, const Curves& small, const Curves& large)
{
    // Stays NaN if no interval has the sign change, which skips the Newton loop and is returned as
    // it is.
    double start = std::nan("");
    for (size_t k = 0; k + 1 < grid.size(); ++k) {
        const double d0 = large.meanBinder[k] - small.meanBinder[k];
        const double d1 = large.meanBinder[k + 1] - small.meanBinder[k + 1];
        // A difference of exactly 0 at a grid point is taken as the start of the next interval,
        // not the end of this one, so it is found once.
        if (d0 >= 0.0 && d1 < 0.0) {
            // Linear interpolation to zero: differences of 0.02 at 2.2 and -0.06 at 2.3 start the
            // search at 2.2 + 0.1 * 0.02 / 0.08 = 2.225.
            start = grid[k] + (grid[k + 1] - grid[k]) * d0 / (d0 - d1);
            break;
        }
    }
    double t = start;
    for (int step = 0; step < NewtonSteps && std::isfinite(t); ++step) {
        // Fitted anew at each step, as the nearest grid points change with t. Subtracting the two
        // sizes after the fit equals fitting their difference, the weights being linear.
        const LocalFit fit = FitAt(grid, t);
        const double d = Apply(fit.value, fit.first, large.meanBinder) - Apply(fit.value, fit.first, small.meanBinder);
        const double slope =
            Apply(fit.slope, fit.first, large.meanBinder) - Apply(fit.slope, fit.first, small.meanBinder);
        const double next = t - d / slope;
        // Written so that a NaN, as from 0 / 0 with a flat difference, fails it as well as a step
        // off the grid.
        if (!(next >= grid.front() && next <= grid.back()))
            return std::nan("");
        if (std::fabs(next - t) < NewtonTolerance * t)
            return next;
        t = next;
    }
    return t;
}

PointEstimates Estimate(const std::vector<double>& grid, const std::vector<Curves>& sizes)
{
    PointEstimates p;
    std::vector<double> x, y, sigma;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        const Curves &small = sizes[i], &large = sizes[i + 1];
        const double t = CrossingOf(grid, small, large);
        if (!std::isfinite(t)) {
            p.failure = "U of L = " + std::to_string(small.side) + " and " + std::to_string(large.side) +
                        " do not cross within the temperatures";
            return p;
        }
        const LocalFit fit = FitAt(grid, t);
        const MeanError u1 = OverRuns(small.binder, fit.value, fit.first);
        const MeanError u2 = OverRuns(large.binder, fit.value, fit.first);
        const double s1 = Apply(fit.slope, fit.first, small.meanBinder);
        const double s2 = Apply(fit.slope, fit.first, large.meanBinder);
        p.crossings.push_back({small.side, large.side, t, 0.5 * (u1.mean + u2.mean)});
        // This power of L goes to 0 as L grows, so the intercept of the line through the crossings
        // is the crossing temperature at infinite size, taken as Tc.
        x.push_back(std::pow(static_cast<double>(small.side), -CrossingShiftExponent));
        y.push_back(t);
        // An error in U moves the crossing by that error over the difference of the slopes: errors
        // of 0.003 and 0.004 combine to 0.005, and slopes 0.5 apart make it 0.01 in temperature.
        // These sigmas weigh the points and scale chi-square; the errors reported come from the
        // resamples.
        sigma.push_back(std::hypot(u1.error, u2.error) / std::fabs(s2 - s1));
    }
    p.tc = FitLine(x, y, sigma);
    const double tc = p.tc.intercept;
    // FitAt could only extrapolate beyond the grid, so a Tc out there is refused; a NaN is too.
    if (!(tc >= grid.front() && tc <= grid.back())) {
        p.failure = "the extrapolated Tc " + std::to_string(tc) + " lies outside the temperatures";
        return p;
    }
    const LocalFit fit = FitAt(grid, tc);
    std::vector<double> logL, logChi, logChiError, logM, logMError, logSlope, logSlopeError;
    for (const Curves& c : sizes) {
        logL.push_back(std::log(static_cast<double>(c.side)));
        const MeanError chi = OverRuns(c.susceptibility, fit.value, fit.first);
        const MeanError m = OverRuns(c.absMagnetisation, fit.value, fit.first);
        const MeanError slope = OverRuns(c.binder, fit.slope, fit.first);
        // The logarithms below need these signs: U falls with temperature near Tc, so its slope is
        // negated before its logarithm is taken.
        if (!(chi.mean > 0.0 && m.mean > 0.0 && slope.mean < 0.0)) {
            p.failure = "at Tc, L = " + std::to_string(c.side) + " has chi or |m| not positive or U not falling";
            return p;
        }
        logChi.push_back(std::log(chi.mean));
        // The error of a logarithm is the relative error: 50 with an error of 1 gives 0.02.
        logChiError.push_back(chi.error / chi.mean);
        logM.push_back(std::log(m.mean));
        logMError.push_back(m.error / m.mean);
        logSlope.push_back(std::log(-slope.mean));
        logSlopeError.push_back(slope.error / -slope.mean);
    }
    p.gamma = FitLine(logL, logChi, logChiError);
    p.beta = FitLine(logL, logM, logMError);
    // At Tc, |m| falls as L^(-beta/nu), so the fitted slope is negative and is turned round to
    // give beta/nu itself. chi grows as L^(gamma/nu) and the slope of U as L^(1/nu), which need no
    // change.
    p.beta.slope = -p.beta.slope;
    p.inverseNu = FitLine(logL, logSlope, logSlopeError);
    return p;
}

// Returns an empty text for input the rest can work on. Its limits are what the code after it
// relies on: enough ascending temperatures for FitAt, three sizes for the two crossings a line
// needs, and two runs a size for an error.
std::string CheckInput(const CriticalInput& input)
{
    const std::vector<double>& grid = input.temperatures;
    if (grid.size() < static_cast<size_t>(CurveFitPoints))
        return "fewer than " + std::to_string(CurveFitPoints) + " temperatures";
    for (size_t k = 0; k < grid.size(); ++k)
        if (!std::isfinite(grid[k]) || grid[k] <= 0.0 || (k > 0 && grid[k] <= grid[k - 1]))
            return "the temperatures are not positive and strictly ascending";
    if (input.sizes.size() < 3)
        return "fewer than three sizes";
    for (size_t i = 0; i < input.sizes.size(); ++i) {
        const SizeRuns& s = input.sizes[i];
        const std::string name = "L = " + std::to_string(s.side);
        if (s.side < 1 || (i > 0 && s.side <= input.sizes[i - 1].side))
            return "the sizes are not strictly ascending";
        if (s.binder.size() < 2 || s.susceptibility.size() != s.binder.size() ||
            s.absMagnetisation.size() != s.binder.size())
            return name + " has fewer than two runs, or not every curve for each";
        for (const auto* curves : {&s.binder, &s.susceptibility, &s.absMagnetisation})
            for (const std::vector<double>& run : *curves) {
                if (run.size() != grid.size())
                    return name + " has a curve without one value per temperature";
                for (const double v : run)
                    if (!std::isfinite(v))
                        return name + " has a value that is not a finite number";
            }
    }
    return "";
}

Curves CurvesOf(const SizeRuns& s, const std::vector<size_t>& drawn)
{
    Curves c;
    c.side = s.side;
    // One index picks all three curves of a run, so that what they share as measurements of the
    // same run stays together in a resample.
    for (const size_t r : drawn) {
        c.binder.push_back(&s.binder[r]);
        c.susceptibility.push_back(&s.susceptibility[r]);
        c.absMagnetisation.push_back(&s.absMagnetisation[r]);
    }
    c.meanBinder = MeanOf(c.binder);
    c.meanSusceptibility = MeanOf(c.susceptibility);
    c.meanAbsMagnetisation = MeanOf(c.absMagnetisation);
    return c;
}

// The value is that of the full set of runs; the resampled ones serve only for its error. Needs at
// least two of them.
CriticalEstimate Finish(double value, const std::vector<double>& resampled, const Line& line, double exact)
{
    double sum = 0.0, squares = 0.0;
    for (const double v : resampled)
        sum += v;
    const double mean = sum / static_cast<double>(resampled.size());
    for (const double v : resampled)
        squares += (v - mean) * (v - mean);
    CriticalEstimate e;
    e.value = value;
    // The standard deviation itself, not divided by the root of the number of resamples: each
    // resample is already an estimate from a full-sized set, so more of them sharpen the error but
    // do not shrink it.
    e.error = std::sqrt(squares / static_cast<double>(resampled.size() - 1));
    e.degrees = line.degrees;
    // With three sizes the two crossings leave the Tc line no degrees of freedom, and 0 is given
    // in place of 0 / 0.
    e.chiSquarePerDegree = line.degrees > 0 ? line.chiSquare / line.degrees : 0.0;
    e.exact = exact;
    // Signed: 1.76 with an error of 0.02 against an exact 1.75 gives 0.5, a value below the exact
    // one a negative number.
    e.offInErrors = (value - exact) / e.error;
    return e;
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}
}  // namespace

double ExactCriticalTemperature()
{
    // The exact solution for the square lattice, sinh(2 / T) = 1 with coupling and Boltzmann
    // constant 1, about 2.269185.
    return 2.0 / std::log(1.0 + std::sqrt(2.0));
}

CriticalAnalysis AnalyseCriticalPoint(const CriticalInput& input, int resamples, uint64_t seed)
{
    CriticalAnalysis analysis;
    analysis.failure = CheckInput(input);
    if (!analysis.failure.empty())
        return analysis;
    std::vector<Curves> whole;
    for (const SizeRuns& s : input.sizes) {
        std::vector<size_t> all(s.binder.size());
        for (size_t r = 0; r < all.size(); ++r)
            all[r] = r;
        whole.push_back(CurvesOf(s, all));
    }
    // Without an estimate from all the runs there is nothing to put errors on, so its failure ends
    // the analysis before any resampling.
    const PointEstimates full = Estimate(input.temperatures, whole);
    if (!full.failure.empty()) {
        analysis.failure = full.failure;
        return analysis;
    }
    std::mt19937_64 engine(seed);
    std::vector<double> tc, gamma, beta, inverseNu;
    int failures = 0;
    // Counts successes, so a failed draw is replaced by another. With 200 resamples the 201st
    // failure gives up, which keeps the loop finite when the data seldom give a crossing.
    while (static_cast<int>(tc.size()) < resamples) {
        std::vector<Curves> drawn;
        for (const SizeRuns& s : input.sizes) {
            // Each size is drawn separately, with as many runs as it has, so repeats and omissions
            // are expected.
            std::uniform_int_distribution<size_t> pick(0, s.binder.size() - 1);
            std::vector<size_t> runs(s.binder.size());
            for (size_t& r : runs)
                r = pick(engine);
            drawn.push_back(CurvesOf(s, runs));
        }
        const PointEstimates p = Estimate(input.temperatures, drawn);
        if (!p.failure.empty()) {
            if (++failures > resamples) {
                analysis.failure = "too many resamples fail: " + p.failure;
                return analysis;
            }
            continue;
        }
        tc.push_back(p.tc.intercept);
        gamma.push_back(p.gamma.slope);
        beta.push_back(p.beta.slope);
        inverseNu.push_back(p.inverseNu.slope);
    }
    // Set only now, so an analysis that failed carries its message and no estimates.
    analysis.crossings = full.crossings;
    analysis.tc = Finish(full.tc.intercept, tc, full.tc, ExactCriticalTemperature());
    analysis.gammaOverNu = Finish(full.gamma.slope, gamma, full.gamma, ExactGammaOverNu);
    analysis.betaOverNu = Finish(full.beta.slope, beta, full.beta, ExactBetaOverNu);
    analysis.inverseNu = Finish(full.inverseNu.slope, inverseNu, full.inverseNu, ExactInverseNu);
    return analysis;
}

std::vector<std::string> FormatCriticalAnalysis(const CriticalAnalysis& analysis)
{
    std::vector<std::string> lines = {"quantity,value,error,chi2_per_dof,dof,exact,off_in_errors"};
    const std::pair<const char*, const CriticalEstimate*> rows[] = {{"tc", &analysis.tc},
                                                                    {"gamma_over_nu", &analysis.gammaOverNu},
                                                                    {"beta_over_nu", &analysis.betaOverNu},
                                                                    {"inverse_nu", &analysis.inverseNu}};
    for (const auto& [name, e] : rows)
        lines.push_back(std::string(name) + ',' + Number(e->value) + ',' + Number(e->error) + ',' +
                        Number(e->chiSquarePerDegree) + ',' + std::to_string(e->degrees) + ',' + Number(e->exact) +
                        ',' + Number(e->offInErrors));
    // These rows have a layout of their own under the same header: the two sides, the temperature
    // and U at the crossing, five fields in place of seven.
    for (const BinderCrossing& c : analysis.crossings)
        lines.push_back("crossing," + std::to_string(c.smallerSide) + ',' + std::to_string(c.largerSide) + ',' +
                        Number(c.temperature) + ',' + Number(c.binder));
    return lines;
}
