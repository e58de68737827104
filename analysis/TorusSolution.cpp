#include "TorusSolution.h"

#include "ExactSolution.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double HalfTenthDigit = 5e-11;   // half a unit in the tenth significant digit, relative
constexpr int MaxSeriesTerms = 400;        // the terms fall by 4 a^2 <= 0.3 each where the series is used

// A function of K with its first two derivatives: the derivatives of ln Z
// are carried through every operation exactly, so that u and c need no
// difference quotient.
struct Jet {
    double v, d1, d2;
};

Jet operator+(Jet a, Jet b) { return {a.v + b.v, a.d1 + b.d1, a.d2 + b.d2}; }
Jet operator-(Jet a, Jet b) { return {a.v - b.v, a.d1 - b.d1, a.d2 - b.d2}; }
Jet operator*(double s, Jet a) { return {s * a.v, s * a.d1, s * a.d2}; }
Jet operator*(Jet a, Jet b) { return {a.v * b.v, a.d1 * b.v + a.v * b.d1, a.d2 * b.v + 2.0 * a.d1 * b.d1 + a.v * b.d2}; }
Jet Constant(double v) { return {v, 0.0, 0.0}; }

// f(x) with f' and f'' given at x.
Jet Apply(Jet x, double f, double f1, double f2) { return {f, f1 * x.d1, f2 * x.d1 * x.d1 + f1 * x.d2}; }

Jet Reciprocal(Jet x) { return Apply(x, 1.0 / x.v, -1.0 / (x.v * x.v), 2.0 / (x.v * x.v * x.v)); }
Jet operator/(Jet a, Jet b) { return a * Reciprocal(b); }
Jet Log(Jet x) { return Apply(x, std::log(x.v), 1.0 / x.v, -1.0 / (x.v * x.v)); }
Jet Exp(Jet x)
{
    const double e = std::exp(x.v);
    return Apply(x, e, e, e);
}
Jet Tanh(Jet x)
{
    const double t = std::tanh(x.v), sech2 = 1.0 / (std::cosh(x.v) * std::cosh(x.v));
    return Apply(x, t, sech2, -2.0 * t * sech2);
}

// ln(2 cosh x), without overflow.
Jet LogTwoCosh(Jet x)
{
    const double a = std::fabs(x.v);
    const double t = std::tanh(x.v), sech = 1.0 / std::cosh(x.v);
    return Apply(x, a + std::log1p(std::exp(-2.0 * a)), t, sech * sech);
}

// ln(1 + y) - y, without the cancellation at small y.
Jet LogOnePlusMinusIdentity(Jet y)
{
    double f;
    if (std::fabs(y.v) < 1e-4) {
        // -y^2/2 + y^3/3 - y^4/4 + y^5/5: the next term is below 1e-20 y^2.
        const double x = y.v;
        f = x * x * (-0.5 + x * (1.0 / 3.0 + x * (-0.25 + x * 0.2)));
    } else {
        f = std::log1p(y.v) - y.v;
    }
    return Apply(y, f, -y.v / (1.0 + y.v), -1.0 / ((1.0 + y.v) * (1.0 + y.v)));
}

// The inverse cosh of 1 + d, d >= 0, given d itself (and its derivatives),
// exact to rounding where d is small.
Jet AcoshOfOnePlus(Jet d)
{
    const double root = std::sqrt(d.v * (2.0 + d.v));   // sqrt(x^2 - 1)
    const double x = 1.0 + d.v;
    return Apply(d, std::log1p(d.v + root), 1.0 / root, -x / (root * root * root));
}

// G(z) of the expansion (header), as a function of K through z.
Jet ExpansionG(Jet z)
{
    const Jet y = z * z;
    const Jet one = Constant(1.0);
    const Jet onePlus = one + y, oneMinus = one - y;
    const Jet onePlus2 = onePlus * onePlus, onePlus4 = onePlus2 * onePlus2;
    // ln(1 + y) - a^2 / 4 = [ln(1 + y) - y] + y [(1 + y)^4 - (1 - y)^2] / (1 + y)^4,
    // the bracket being y (6 + 5y + 4y^2 + y^3).
    const Jet polynomial = Constant(6.0) + y * (Constant(5.0) + y * (Constant(4.0) + y));
    Jet g = LogOnePlusMinusIdentity(y) + (y * y * polynomial) / onePlus4;
    // a^2 = 4y (1 - y)^2 / (1 + y)^4; the j >= 2 terms.
    const Jet a2 = (4.0 * y * oneMinus * oneMinus) / onePlus4;
    Jet power = a2;
    double coefficient = 0.25;   // C(2j, j)^2 / (4^j 4j) at j = 1
    for (int j = 2; j <= MaxSeriesTerms; ++j) {
        power = power * a2;
        // C(2j, j) = C(2j - 2, j - 1) (2j)(2j - 1) / j^2; the 4^j and 4j as they change.
        const double ratio = (2.0 * j) * (2.0 * j - 1.0) / (double(j) * j);
        coefficient *= ratio * ratio / 4.0 * (j - 1.0) / j;
        const Jet term = coefficient * power;
        g = g - term;
        if (std::fabs(term.v) <= 1e-18 * std::fabs(g.v) && std::fabs(term.d2) <= 1e-18 * std::fabs(g.d2))
            break;
    }
    return g;
}

TorusThermodynamics FromLogZPerSpin(const Jet& lnZPerSpin, double k)
{
    // c = K^2 d2: K^2 may overflow where d2 has underflowed (T -> 0).
    const double heat = lnZPerSpin.d2 == 0.0 ? 0.0 : (k * lnZPerSpin.d2) * k;
    return {-lnZPerSpin.d1, heat};
}

TorusThermodynamics LowTemperatureSeries(double k)
{
    const Jet kJet{k, 1.0, 0.0};
    const Jet z = Exp(-2.0 * kJet);
    return FromLogZPerSpin(2.0 * kJet + ExpansionG(z), k);
}

TorusThermodynamics HighTemperatureSeries(double k)
{
    const Jet kJet{k, 1.0, 0.0};
    const double sech = 1.0 / std::cosh(k);
    // 2 ln cosh K: derivatives 2 tanh K and 2 sech^2 K; its value does not matter.
    const Jet logCosh{0.0, 2.0 * std::tanh(k), 2.0 * sech * sech};
    return FromLogZPerSpin(logCosh + ExpansionG(Tanh(kJet)), k);
}

TorusThermodynamics Kaufman(double k, int rows, int columns)
{
    const double m = rows, n = columns;
    const Jet s = Jet{std::sinh(2.0 * k), 2.0 * std::cosh(2.0 * k), 4.0 * std::sinh(2.0 * k)};
    // cosh 2K coth 2K = s + 1/s; its distance to 2, (s - 1)^2 / s, exactly.
    const Jet aMinusTwo = (s - Constant(1.0)) * (s - Constant(1.0)) / s;
    // g(0) = 2K + ln tanh K; derivatives 2 + 2 / s and -4 cosh 2K / s^2.
    const Jet g0{2.0 * k + std::log(std::tanh(k)), 2.0 + 2.0 / s.v, -4.0 * std::cosh(2.0 * k) / (s.v * s.v)};

    Jet logZ1 = Constant(0.0), logZ3 = Constant(0.0);
    Jet tanhProduct1 = Constant(1.0), tanhProduct3 = Constant(1.0);
    for (int l = 0; l < 2 * columns; ++l) {
        Jet g = g0;
        if (l > 0) {
            // cosh g - 1 = (A - 2) + (1 - cos(l pi / n)) = (A - 2) + 2 sin^2(l pi / 2n)
            const double sine = std::sin(l * Pi / (2.0 * n));
            g = AcoshOfOnePlus(aMinusTwo + Constant(2.0 * sine * sine));
        }
        const Jet half = (0.5 * m) * g;
        if (l % 2 == 1) {
            logZ1 = logZ1 + LogTwoCosh(half);
            tanhProduct1 = tanhProduct1 * Tanh(half);
        } else {
            logZ3 = logZ3 + LogTwoCosh(half);
            tanhProduct3 = tanhProduct3 * Tanh(half);
        }
    }
    // Z1 + Z2 = Z1 (1 + prod tanh), Z3 + Z4 = Z3 (1 + prod tanh): each pair
    // is positive; the larger product is factored out.
    const Jet pair1 = Constant(1.0) + tanhProduct1, pair3 = Constant(1.0) + tanhProduct3;
    const bool firstLarger = logZ1.v >= logZ3.v;
    const Jet& logLarger = firstLarger ? logZ1 : logZ3;
    const Jet& logSmaller = firstLarger ? logZ3 : logZ1;
    const Jet& pairLarger = firstLarger ? pair1 : pair3;
    const Jet& pairSmaller = firstLarger ? pair3 : pair1;
    const Jet sum = logLarger + Log(pairLarger + Exp(logSmaller - logLarger) * pairSmaller);
    const Jet logZ = Constant(-std::log(2.0)) + (0.5 * m * n) * Log(2.0 * s) + sum;
    return FromLogZPerSpin((1.0 / (m * n)) * logZ, k);
}
}  // namespace

TorusThermodynamics TorusExactValues(double temperature, int rows, int columns)
{
    const double k = 1.0 / temperature;
    if (std::min(rows, columns) >= SeriesSmallestSide) {
        if (temperature < SeriesBelowTemperature)
            return LowTemperatureSeries(k);
        if (temperature > SeriesAboveTemperature)
            return HighTemperatureSeries(k);
    }
    return Kaufman(k, rows, columns);
}

std::optional<double> TorusSpontaneousMagnetisation(double temperature, int side)
{
    const std::optional<double> yang = SpontaneousMagnetisation(temperature);
    if (!yang)
        return std::nullopt;
    const double k = 1.0 / temperature;
    // K - K* with tanh K* = exp(-2K); infinite K (T -> 0) leaves no correction.
    const double dual = std::atanh(std::exp(-2.0 * k));
    const double tension = 2.0 * (k - dual);
    const double l = side;
    const double bound = std::isinf(k) ? 0.0 : l * l * std::exp(-tension * l);
    if (!(bound < HalfTenthDigit * *yang))
        return std::nullopt;
    return yang;
}
