// The lagged products by fast Fourier transform against the same sums
// written out, for every lag up to the largest the padding allows for, and
// the padded length against its definition.
#include "LagTransform.h"
#include "SeriesGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
bool OnlyFactorsTwoThreeFive(size_t m)
{
    for (const size_t p : {2, 3, 5})
        while (m % p == 0)
            m /= p;
    return m == 1;
}

// The smallest even length of at least n + maxLag whose half has only the
// factors 2, 3 and 5, searched one by one.
TEST(LagTransformTest, LengthIsTheSmallestFastOneWithoutWrapping)
{
    const struct {
        size_t n, maxLag;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {7, 3}, {1000, 120}, {12345, 1481}, {500000, 60000}, {999983, 0},
                 {250001, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", lags up to " + std::to_string(c.maxLag));
        size_t expected = std::max<size_t>(2, c.n + c.maxLag);
        while (expected % 2 != 0 || !OnlyFactorsTwoThreeFive(expected / 2))
            ++expected;
        EXPECT_EQ(LagTransformLength(c.n, c.maxLag), expected);
    }
}

// sums[t] = sum over i < n - t of d[i] d[i + t] for every t up to maxLag,
// to a rounding error well below 1e-12 of the sum of squares; maxLag up to
// n - 1, where a padding one short would wrap the last product round.
TEST(LagTransformTest, SumsAreTheLaggedProducts)
{
    const struct {
        size_t n, maxLag;
        double rho;   // AR(1) about a mean of 0.3
    } cases[] = {{1, 0, 0.5},    {2, 1, 0.5},      {5, 4, 0.5},        {64, 63, 0.9},
                 {1001, 120, 0.98}, {1001, 1000, 0.98}, {12345, 1481, 0.99}, {30000, 29999, 0.999}};
    for (const auto& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", lags up to " + std::to_string(c.maxLag));
        std::vector<double> d = AutoRegressive(c.n, c.rho, 31);
        for (double& v : d)
            v += 0.3;
        std::vector<double> sums;
        LagSumsByTransform(d, c.maxLag, sums);
        ASSERT_EQ(sums.size(), c.maxLag + 1);
        double squares = 0.0;
        for (const double v : d)
            squares += v * v;
        for (size_t t = 0; t <= c.maxLag; ++t) {
            double expected = 0.0;
            for (size_t i = 0; i + t < c.n; ++i)
                expected += d[i] * d[i + t];
            ASSERT_LE(std::fabs(sums[t] - expected), 1e-13 * squares) << "lag " << t;
        }
    }
}
}  // namespace
