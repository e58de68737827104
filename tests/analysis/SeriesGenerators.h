#pragma once
// Series with known statistics for the analysis tests, from a fixed-seed
// generator so that every run of a test sees the same numbers.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Independent normal samples of the given mean and standard deviation.
inline std::vector<double> IndependentNormal(size_t n, double mean, double sigma, uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal(mean, sigma);
    std::vector<double> x(n);
    for (double& v : x)
        v = normal(engine);
    return x;
}

// AR(1): x_t = rho x_{t-1} + e_t with standard normal e_t, started from its
// stationary distribution (variance 1 / (1 - rho^2)). Its autocorrelation
// is rho^t, so tau_int = 1/2 + sum rho^t = (1 + rho) / (2 (1 - rho)).
inline std::vector<double> AutoRegressive(size_t n, double rho, uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(n);
    double v = normal(engine) / std::sqrt(1.0 - rho * rho);
    for (double& out : x) {
        out = v;
        v = rho * v + normal(engine);
    }
    return x;
}

inline double AutoRegressiveTau(double rho)
{
    return (1.0 + rho) / (2.0 * (1.0 - rho));
}

inline double AutoRegressiveVariance(double rho)
{
    return 1.0 / (1.0 - rho * rho);
}
