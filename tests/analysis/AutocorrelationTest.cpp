// The windowed autocorrelation time and the error of the mean on series
// whose answers are known: independent samples (tau = 1/2, error
// sigma / sqrt n) and AR(1) series (tau = (1 + rho) / (2 (1 - rho))).
#include "Autocorrelation.h"
#include "SeriesGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
double RootMeanSquare(const std::vector<double>& z)
{
    double s = 0.0;
    for (const double v : z)
        s += v * v;
    return std::sqrt(s / z.size());
}

TEST(AutocorrelationTest, IndependentSamplesHaveTauOneHalfAndTheTextbookError)
{
    constexpr size_t n = 100000;
    constexpr double sigma = 3.0;
    for (const uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const SeriesEstimate e = EstimateSeries(IndependentNormal(n, 5.0, sigma, seed));
        EXPECT_NEAR(e.tau, 0.5, 4.0 * e.tauError);
        EXPECT_LT(e.tauError, 0.01);   // 0.5 sqrt(2 (2W + 1) / n) with a window of a few steps
        EXPECT_LE(e.window, 10u);
        EXPECT_TRUE(e.windowFound);
        EXPECT_TRUE(e.Reliable());
        // sigma / sqrt n = 0.009487; the estimate scatters by sqrt(2 tau) and
        // the sample sigma, both within a few per cent.
        EXPECT_NEAR(e.meanError, sigma / std::sqrt(double(n)), 0.03 * sigma / std::sqrt(double(n)));
        EXPECT_NEAR(e.mean, 5.0, 4.0 * sigma / std::sqrt(double(n)));
        EXPECT_NEAR(e.variance, sigma * sigma, 0.02 * sigma * sigma);
    }
}

TEST(AutocorrelationTest, AutoRegressiveSeriesHaveTheirKnownTauAndError)
{
    constexpr size_t n = 400000;
    for (const double rho : {0.5, 0.9, 0.98}) {
        SCOPED_TRACE("rho " + std::to_string(rho));
        const double tau = AutoRegressiveTau(rho);   // 1.5, 9.5, 49.5
        const SeriesEstimate e = EstimateSeries(AutoRegressive(n, rho, 17));
        EXPECT_NEAR(e.tau, tau, 4.0 * e.tauError);
        // Madras-Sokal: tau sqrt(2 (2W + 1) / n), W about 6 tau.
        EXPECT_NEAR(e.tauError, tau * std::sqrt(2.0 * (12.0 * tau + 1.0) / n), 0.3 * e.tauError);
        EXPECT_GE(double(e.window), WindowFactor * tau * 0.8);
        const double exactError = std::sqrt(2.0 * tau * AutoRegressiveVariance(rho) / n);
        EXPECT_NEAR(e.meanError, exactError, 4.0 * 0.5 * e.tauError / tau * exactError + 0.01 * exactError);
        EXPECT_TRUE(e.Reliable());
    }
}

// The window is the smallest W with W >= c tau(W), tau(W) = 1/2 + sum of
// rho(t) up to W; recomputed here plainly from the definition of rho(t).
TEST(AutocorrelationTest, WindowIsTheSmallestMeetingTheCriterion)
{
    const std::vector<double> x = AutoRegressive(20000, 0.8, 5);
    const size_t n = x.size();
    double mean = 0.0;
    for (const double v : x)
        mean += v / n;
    auto gamma = [&](size_t t) {
        double s = 0.0;
        for (size_t i = 0; i + t < n; ++i)
            s += (x[i] - mean) * (x[i + t] - mean);
        return s / (n - t);
    };
    const double g0 = gamma(0);
    double tauOfWindow = 0.5;
    size_t expected = 0;
    for (size_t w = 1; w < n; ++w) {
        tauOfWindow += gamma(w) / g0;
        if (w >= WindowFactor * tauOfWindow) {
            expected = w;
            break;
        }
    }
    const SeriesEstimate e = EstimateSeries(x);
    EXPECT_EQ(e.window, expected);
    // The reported tau is that of the window with Wolff's bias correction:
    // C(W) (1 + (2W + 1) / n) over 2 (Gamma(0) + C(W) / n).
    const double c = 2.0 * tauOfWindow * g0;
    EXPECT_NEAR(e.tau, 0.5 * c * (1.0 + (2.0 * expected + 1.0) / n) / (g0 + c / n), 1e-9);
}

// Over many independent replicas the errors must describe the actual
// scatter: the means' z-scores have root mean square 1 and the taus scatter
// by their reported error. 400 replicas: the root mean square of z is
// within 1 +- 0.035 (one standard deviation) if the errors are right.
TEST(AutocorrelationTest, ErrorsDescribeTheScatterOverReplicas)
{
    constexpr int replicas = 400;
    constexpr size_t n = 20000;
    constexpr double rho = 0.9;
    const double tau = AutoRegressiveTau(rho);
    std::vector<double> meanZ, tauZ, naiveZ;
    for (int r = 0; r < replicas; ++r) {
        const std::vector<double> x = AutoRegressive(n, rho, 1000 + r);
        const SeriesEstimate e = EstimateSeries(x);
        meanZ.push_back(e.mean / e.meanError);   // the true mean is 0
        tauZ.push_back((e.tau - tau) / e.tauError);
        naiveZ.push_back(e.mean / std::sqrt(e.variance / n));
    }
    std::printf("root mean square of z over %d replicas: mean %.3f, tau %.3f, naive mean %.3f\n", replicas,
                RootMeanSquare(meanZ), RootMeanSquare(tauZ), RootMeanSquare(naiveZ));
    EXPECT_NEAR(RootMeanSquare(meanZ), 1.0, 0.15);
    // Madras-Sokal's formula is the large-n approximation; allow 30 %.
    EXPECT_NEAR(RootMeanSquare(tauZ), 1.0, 0.3);
    // Errors as if the samples were independent are sqrt(2 tau) = 4.4 times too small.
    EXPECT_NEAR(RootMeanSquare(naiveZ), std::sqrt(2.0 * tau), 0.15 * std::sqrt(2.0 * tau));
}

// A constant series: no fluctuation, tau 1/2, error 0, reliable, its mean
// the value itself. Values whose sum over the series is not exact, so that
// the summed mean is off by a rounding error and the values less it are
// not zero (they once gave tau 120.5 and 24000.5, the largest window
// searched); both ways of summing the lags.
TEST(AutocorrelationTest, ConstantSeriesHaveTauOneHalfAndNoError)
{
    const struct {
        double value;
        size_t n;
    } cases[] = {{0.1, 1000}, {0.48, 200000}, {1.0 / 3.0, 999}, {-2.0 / 3.0, 100001}};
    for (const auto& c : cases) {
        const std::vector<double> x(c.n, c.value);
        double sum = 0.0;
        for (const double v : x)
            sum += v;
        for (const LagSums lagSums : {LagSums::Transform, LagSums::Direct}) {
            SCOPED_TRACE(std::to_string(c.n) + " times " + std::to_string(c.value) +
                         (lagSums == LagSums::Direct ? ", direct" : ", transform"));
            ASSERT_NE(sum / double(c.n), c.value) << "the case is meant to have an inexact summed mean";
            SeriesEstimate e = EstimateSeries(x, lagSums);
            EXPECT_EQ(e.count, c.n);
            EXPECT_EQ(e.mean, c.value);
            EXPECT_EQ(e.variance, 0.0);
            EXPECT_EQ(e.tau, 0.5);
            EXPECT_EQ(e.tauError, 0.0);
            EXPECT_EQ(e.meanError, 0.0);
            EXPECT_EQ(e.window, 0u);
            EXPECT_TRUE(e.windowFound);
            EXPECT_TRUE(e.Reliable());
            // No tail either, whatever the chain's slowest mode.
            AddExponentialTail(e, 1000.0);
            EXPECT_EQ(e.tau, 0.5);
            EXPECT_EQ(e.meanError, 0.0);
        }
    }
}

TEST(AutocorrelationTest, ShortSeriesAreFlaggedAndDegenerateOnesHandled)
{
    // 1000 samples of a series with tau = 49.5: 20 tau, too short.
    const SeriesEstimate shortRun = EstimateSeries(AutoRegressive(1000, 0.98, 3));
    EXPECT_FALSE(shortRun.Reliable());
    // The same process, long enough: 400000 samples, 8000 tau.
    EXPECT_TRUE(EstimateSeries(AutoRegressive(400000, 0.98, 3)).Reliable());

    // One sample: its value, and no error can be estimated.
    const SeriesEstimate one = EstimateSeries({2.0});
    EXPECT_EQ(one.mean, 2.0);
    EXPECT_TRUE(std::isnan(one.meanError));
    EXPECT_TRUE(std::isnan(one.tau));
    EXPECT_FALSE(one.Reliable());
    EXPECT_TRUE(std::isnan(EstimateSeries({}).mean));

    // Alternating +1, -1: rho(1) = -1, tau well below 1/2 and positive
    // after the correction; no crash, a small error.
    std::vector<double> alternating(1000);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? 1.0 : -1.0;
    const SeriesEstimate a = EstimateSeries(alternating);
    EXPECT_LT(a.tau, 0.5);
    EXPECT_LT(a.meanError, 0.01);
}
// The lags past DirectLags from the transform give what summing every lag
// directly gave, to 1e-12 relative in every number of the estimate: long
// and short taus, series far too short for their tau (no window found),
// odd lengths, a mean far from zero. Those marked transformed reach past
// the direct lags, so that the transform is what is compared.
TEST(AutocorrelationTest, TransformGivesWhatSummingEveryLagGave)
{
    const struct {
        const char* name;
        size_t n;
        double rho;   // AR(1); 0: independent samples
        double offset;
        bool transformed;
    } cases[] = {
        {"independent", 100000, 0.0, 5.0, false},
        {"tau 49.5", 400000, 0.98, 0.0, true},
        {"tau 49.5, odd length", 100001, 0.98, -1.5, true},
        {"tau 999.5 about 1000", 200000, 0.999, 1000.0, true},
        {"tau 1999.5", 200000, 0.9995, 0.4, true},
        {"tau 99.5, odd length", 12345, 0.99, 0.0, true},
        {"tau 9999.5, far too short", 20000, 0.9999, 0.0, true},
        {"tau 49.5, 1001 samples", 1001, 0.98, 0.0, true},
        {"7 samples", 7, 0.5, 0.0, false},
        {"3 samples", 3, 0.5, 0.0, false},
        {"2 samples", 2, 0.5, 0.0, false},
    };
    const auto expectClose = [](double actual, double expected, const char* what) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << what;
            return;
        }
        EXPECT_LE(std::fabs(actual - expected), 1e-12 * std::fabs(expected))
            << what << ": " << actual << " against " << expected;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x = c.rho > 0.0 ? AutoRegressive(c.n, c.rho, 23) : IndependentNormal(c.n, 0.0, 1.0, 23);
        for (double& v : x)
            v += c.offset;
        const SeriesEstimate direct = EstimateSeries(x, LagSums::Direct);
        const SeriesEstimate e = EstimateSeries(x, LagSums::Transform);
        EXPECT_EQ(direct.window > DirectLags, c.transformed) << "window " << direct.window;
        EXPECT_EQ(e.count, direct.count);
        EXPECT_EQ(e.window, direct.window);
        EXPECT_EQ(e.windowFound, direct.windowFound);
        EXPECT_EQ(e.mean, direct.mean);
        expectClose(e.variance, direct.variance, "variance");
        expectClose(e.tau, direct.tau, "tau");
        expectClose(e.tauError, direct.tauError, "tau's error");
        expectClose(e.meanError, direct.meanError, "the mean's error");
        expectClose(e.rhoAtWindow, direct.rhoAtWindow, "rho(W)");
        expectClose(e.rhoAtWindowError, direct.rhoAtWindowError, "rho(W)'s error");
    }
}

// A few sweeps that alternate make the estimated integrated autocovariance
// negative, which no true one is: tau, its error and the mean's error are
// then 0, never negative; a longer alternating series is no longer cut so.
TEST(AutocorrelationTest, NoTauOrErrorIsEverNegative)
{
    for (size_t n = 2; n <= 64; ++n) {
        SCOPED_TRACE(std::to_string(n) + " values");
        std::vector<double> alternating(n);
        for (size_t i = 0; i < n; ++i)
            alternating[i] = i % 2 ? -1.5 : 1.5;
        const SeriesEstimate e = EstimateSeries(alternating);
        EXPECT_GE(e.tau, 0.0);
        EXPECT_GE(e.tauError, 0.0);
        EXPECT_GE(e.meanError, 0.0);
        EXPECT_TRUE(std::isfinite(e.tau));
    }
    const SeriesEstimate four = EstimateSeries({1.0, -1.0, 1.0, -1.0});   // C(1) = 1 - 2 < 0
    EXPECT_EQ(four.tau, 0.0);
    EXPECT_EQ(four.tauError, 0.0);
    EXPECT_EQ(four.meanError, 0.0);
}
}  // namespace
