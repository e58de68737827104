// The blocked jackknife on cases with known answers.
#include "Jackknife.h"
#include "SeriesGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
const MeansFunction Mean = [](const std::vector<double>& m) { return m[0]; };
// <x^2> - <x>^2 from the means of x and x^2.
const MeansFunction Variance = [](const std::vector<double>& m) { return m[1] - m[0] * m[0]; };

std::vector<double> Squares(const std::vector<double>& x)
{
    std::vector<double> s(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        s[i] = x[i] * x[i];
    return s;
}

// With one sample per block the jackknife is exact algebra (Quenouille,
// Tukey; Efron 1982, ch. 2): for the mean it gives the mean and the
// textbook error s / sqrt n; for the plug-in variance <x^2> - <x>^2 its bias
// correction gives exactly the unbiased sample variance s^2.
TEST(JackknifeTest, SingleSampleBlocksReproduceTheTextbookFormulas)
{
    const std::vector<double> x = IndependentNormal(200, 1.0, 2.0, 11);
    const std::vector<double> x2 = Squares(x);
    const double n = x.size();
    double mean = 0.0;
    for (const double v : x)
        mean += v / n;
    double s2 = 0.0;
    for (const double v : x)
        s2 += (v - mean) * (v - mean) / (n - 1.0);

    const JackknifeEstimate m = BlockJackknife({&x}, static_cast<int>(n), Mean);
    EXPECT_NEAR(m.value, mean, 1e-12);
    EXPECT_NEAR(m.error, std::sqrt(s2 / n), 1e-12);
    EXPECT_EQ(m.blocks, 200);

    const JackknifeEstimate v = BlockJackknife({&x, &x2}, static_cast<int>(n), Variance);
    EXPECT_NEAR(v.value, s2, 1e-11);
}

// Normal samples: the variance estimate of n samples has standard deviation
// sigma^2 sqrt(2 / (n - 1)); 100 blocks estimate it to within about 7 %
// (the error of an error from 100 blocks is 1 / sqrt(2 * 99)).
TEST(JackknifeTest, VarianceOfNormalSamplesHasTheKnownError)
{
    constexpr size_t n = 100000;
    constexpr double sigma = 2.0;
    const double expectedError = sigma * sigma * std::sqrt(2.0 / (n - 1));
    for (const uint64_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<double> x = IndependentNormal(n, -3.0, sigma, seed);
        const std::vector<double> x2 = Squares(x);
        const JackknifeEstimate v = BlockJackknife({&x, &x2}, 100, Variance);
        EXPECT_NEAR(v.value, sigma * sigma, 4.0 * expectedError);
        EXPECT_NEAR(v.error, expectedError, 0.25 * expectedError);
    }
}

// Blocks much longer than tau make correlated samples behave: the error of
// the mean of an AR(1) series comes out as sqrt(2 tau sigma^2 / n), while
// blocks of one sample give sigma / sqrt n, sqrt(2 tau) times too small.
TEST(JackknifeTest, LongBlocksCaptureTheAutocorrelation)
{
    constexpr size_t n = 200000;
    constexpr double rho = 0.95;   // tau = 19.5
    const double tau = AutoRegressiveTau(rho);
    const double exactError = std::sqrt(2.0 * tau * AutoRegressiveVariance(rho) / n);
    const std::vector<double> x = AutoRegressive(n, rho, 31);
    const JackknifeEstimate blocked = BlockJackknife({&x}, 100, Mean);   // blocks of 2000 = 100 tau
    EXPECT_NEAR(blocked.error, exactError, 0.25 * exactError);
    const JackknifeEstimate unblocked = BlockJackknife({&x}, static_cast<int>(n), Mean);
    EXPECT_NEAR(unblocked.error * std::sqrt(2.0 * tau), exactError, 0.1 * exactError);
}

// Blocks of unequal length (n not a multiple of K) still use every sample:
// for the mean of 0, 1, ..., 9 in 3 blocks (3, 3 and 4 samples) the value
// left out of block b is the mean of the other samples.
TEST(JackknifeTest, UnequalBlocksUseEverySample)
{
    std::vector<double> x(10);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i);
    // Leave-one-out means: (45 - 3) / 7 = 6, (45 - 12) / 7 = 33/7, (45 - 30) / 6 = 2.5;
    // their mean 4.4286, value 3 * 4.5 - 2 * 4.4286 = 4.6429; the error
    // sqrt(2/3 * sum of squared deviations).
    const double f[] = {6.0, 33.0 / 7.0, 2.5};
    const double fMean = (f[0] + f[1] + f[2]) / 3.0;
    double squares = 0.0;
    for (const double v : f)
        squares += (v - fMean) * (v - fMean);
    const JackknifeEstimate j = BlockJackknife({&x}, 3, Mean);
    EXPECT_NEAR(j.value, 3.0 * 4.5 - 2.0 * fMean, 1e-12);
    EXPECT_NEAR(j.error, std::sqrt(2.0 / 3.0 * squares), 1e-12);
}
}  // namespace
