#include "Autocorrelation.h"

#include "LagTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The browser edition is built without the transform, which its page never
// needs (it analyses no series): every lag summed directly there.
#ifdef ISING_WITHOUT_LAG_TRANSFORM
constexpr bool LagTransformBuilt = false;
#else
constexpr bool LagTransformBuilt = true;
#endif

// sum over i < n - t of d[i] d[i + t], with four partial sums so that the
// additions can overlap.
double LaggedProductSum(const std::vector<double>& d, size_t t)
{
    const size_t terms = d.size() - t;
    const double* x = d.data();
    const double* y = d.data() + t;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    size_t i = 0;
    for (; i + 4 <= terms; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    for (; i < terms; ++i)
        s0 += x[i] * y[i];
    return (s0 + s1) + (s2 + s3);
}

// tau's statistical error over n samples summed up to window W (Madras and
// Sokal): tau sqrt(2 (2W + 1) / n).
double TauErrorForWindow(double tau, double window, double n)
{
    return tau * std::sqrt(2.0 * (2.0 * window + 1.0) / n);
}
}  // namespace

bool SeriesEstimate::Reliable() const
{
    return windowFound && tau > 0.0 && static_cast<double>(count) >= ReliableLengthInTau * tau;
}

SeriesEstimate EstimateSeries(const std::vector<double>& values, LagSums lagSums)
{
    SeriesEstimate estimate;
    const size_t n = values.size();
    estimate.count = n;
    if (n == 0) {
        estimate.mean = std::numeric_limits<double>::quiet_NaN();
    } else {
        double sum = 0.0;
        for (const double v : values)
            sum += v;
        estimate.mean = sum / static_cast<double>(n);
    }
    if (n < 2) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        estimate.variance = estimate.tau = estimate.tauError = estimate.meanError = nan;
        estimate.windowFound = false;
        return estimate;
    }

    // Constant: every sample the same, no fluctuation to correlate. Told
    // by the values themselves, as a mean that is not exactly representable
    // (1000 times 0.1) leaves rounding noise in the values less the mean,
    // which would be analysed as a series. The mean is the value, exactly
    // (+ 0.0: a series of -0.0 has the mean 0, as summed).
    if (std::all_of(values.begin(), values.end(), [&](double v) { return v == values[0]; })) {
        estimate.mean = values[0] + 0.0;
        estimate.variance = 0.0;
        return estimate;
    }

    std::vector<double> d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = values[i] - estimate.mean;
    const double gamma0 = LaggedProductSum(d, 0) / static_cast<double>(n);
    if (!(gamma0 > 0.0)) {
        // Differences whose squares underflow, or values that are not
        // numbers: nothing to correlate either.
        estimate.variance = 0.0;
        return estimate;
    }

    const double nDouble = static_cast<double>(n);
    const size_t largestWindow =
        std::max<size_t>(1, std::min(n - 1, static_cast<size_t>(WindowFactor * nDouble / ReliableLengthInTau)));
    double gammaSum = 0.0;   // sum over 1 <= t <= W of Gamma(t)
    double rhoSquares = 0.0;    // sum over 1 <= t <= W of rho(t)^2
    double gammaAtWindow = 0.0;
    size_t window = 0;
    bool found = false;
    // The first lags directly, which is cheaper than the transform for the
    // many series with a short window and gives them the direct sums
    // exactly; the transform only for the lags past those.
    const bool transform = lagSums == LagSums::Transform && LagTransformBuilt;
    const size_t directLags = transform ? std::min(largestWindow, DirectLags) : largestWindow;
    std::vector<double> transformed;   // lag sums 0 ... largestWindow, made when first needed
    const auto lagSum = [&](size_t t) {
        if (t <= directLags)
            return LaggedProductSum(d, t);
        if constexpr (LagTransformBuilt)
            if (transformed.empty())
                LagSumsByTransform(d, largestWindow, transformed);
        return transformed[t];
    };
    for (size_t t = 1; t <= largestWindow; ++t) {
        gammaAtWindow = lagSum(t) / static_cast<double>(n - t);
        gammaSum += gammaAtWindow;
        rhoSquares += (gammaAtWindow / gamma0) * (gammaAtWindow / gamma0);
        const double tauOfWindow = 0.5 + gammaSum / gamma0;
        window = t;
        if (static_cast<double>(t) >= WindowFactor * tauOfWindow) {
            found = true;
            break;
        }
    }

    const double integrated = gamma0 + 2.0 * gammaSum;                          // C(W)
    const double corrected = integrated * (1.0 + (2.0 * window + 1.0) / nDouble);   // C(W) with each Gamma + C / n
    const double variance = gamma0 + integrated / nDouble;
    // C(W) can come out negative only for series far too short to trust
    // (an alternating series of a few sweeps); a true one is never below 0,
    // and tau, its error and the mean's error are all taken from it at 0
    // then.
    const double nonNegative = std::max(0.0, corrected);
    estimate.variance = variance;
    estimate.tau = 0.5 * nonNegative / variance;
    estimate.tauError = TauErrorForWindow(estimate.tau, static_cast<double>(window), nDouble);
    estimate.meanError = std::sqrt(nonNegative / nDouble);
    estimate.window = window;
    estimate.windowFound = found;
    estimate.rhoAtWindow = (gammaAtWindow + integrated / nDouble) / variance;
    estimate.rhoAtWindowError = std::sqrt((1.0 + 2.0 * rhoSquares) / nDouble);
    return estimate;
}

void AddExponentialTail(SeriesEstimate& estimate, double slowestTau)
{
    if (!(slowestTau > 0.0) || !(estimate.variance > 0.0) || !std::isfinite(estimate.tau))
        return;
    estimate.tail = slowestTau * std::max(0.0, estimate.rhoAtWindow);
    estimate.tau = std::max(0.5, estimate.tau + estimate.tail);
    const double tailError = slowestTau * estimate.rhoAtWindowError;
    estimate.tauError = std::sqrt(estimate.tauError * estimate.tauError + tailError * tailError);
    estimate.meanError = std::sqrt(2.0 * estimate.tau * estimate.variance / static_cast<double>(estimate.count));
}

double TauErrorAt(double tau, size_t count)
{
    if (!(tau > 0.0) || !std::isfinite(tau) || count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return TauErrorForWindow(tau, std::ceil(WindowFactor * tau), static_cast<double>(count));
}
