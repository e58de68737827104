#include "ChiSquare.h"

#include <cmath>
#include <limits>

namespace {
constexpr int MaxIterations = 1000;
constexpr double Tolerance = 1e-15;
constexpr double Tiny = 1e-300;   // keeps the continued fraction off division by zero
}  // namespace

double ChiSquareQ(double chiSquare, int degrees)
{
    if (std::isnan(chiSquare))
        return std::numeric_limits<double>::quiet_NaN();
    const double a = 0.5 * degrees, x = 0.5 * chiSquare;
    if (x <= 0.0)
        return 1.0;
    const double logPrefactor = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        // P = x^a e^-x / Gamma(a + 1) * sum over n of x^n / ((a + 1) ... (a + n))
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < MaxIterations; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * Tolerance)
                break;
        }
        return 1.0 - sum * std::exp(logPrefactor);
    }
    // Lentz's method for the continued fraction of Q.
    double b = x + 1.0 - a, c = 1.0 / Tiny, d = 1.0 / b, h = d;
    for (int i = 1; i < MaxIterations; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < Tiny)
            d = Tiny;
        c = b + an / c;
        if (std::fabs(c) < Tiny)
            c = Tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < Tolerance)
            break;
    }
    return std::exp(logPrefactor) * h;
}
