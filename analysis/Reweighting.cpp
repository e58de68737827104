/*
 * Estimates a run's observables at other temperatures by giving each stored sweep a weight instead
 * of simulating again. Reweight builds seven weighted series in one pass, then hands them to the
 * block jackknife with one small function per quantity, which forms it from the series' means.
 * ReweightRange repeats this from scratch for each temperature of a grid. The block count is the
 * caller's to supply, ReweightBlocksFor being the way to derive it from the slowest tau.
 */
#include "Reweighting.h"

#include "Jackknife.h"

#include <algorithm>
#include <cmath>

namespace {
// The weighted series, by their place in the jackknife's means.
enum { Weight, WeightE, WeightE2, WeightM, WeightM2, WeightAbsM2, WeightM4, SeriesCount };

double Mean(const std::vector<double>& x)
{
    double sum = 0.0;
    for (const double v : x)
        sum += v;
    return sum / static_cast<double>(x.size());
}

ReweightedValue FromJackknife(const std::vector<const std::vector<double>*>& series, int blocks,
                              const MeansFunction& f)
{
    const JackknifeEstimate j = BlockJackknife(series, blocks, f);
    return {j.value, j.error};
}
}  // namespace

int ReweightBlocksFor(size_t n, double slowestTau)
{
    const double length = ReweightBlockLengthInTau * slowestTau;
    double blocks = std::isfinite(length) && length > 0.0 ? std::floor(static_cast<double>(n) / length) : 0.0;
    // Clamped while still a double, since a tiny tau could give a quotient too large for int. With
    // 20000 sweeps, a tau of 10 gives 40 blocks, while a tau of 300 gives 1, raised to 2.
    blocks = std::min(blocks, static_cast<double>(MostReweightBlocks));
    blocks = std::min(blocks, static_cast<double>(n));
    return std::max(static_cast<int>(blocks), FewestReweightBlocks);
}

ReweightedPoint Reweight(const std::vector<double>& energy, const std::vector<double>& magnetisation, int sites,
                         double fromTemperature, double toTemperature, int blocks)
{
    const size_t n = energy.size();
    const double spins = static_cast<double>(sites);
    const double dBeta = 1.0 / toTemperature - 1.0 / fromTemperature;
    // Exponents relative to the largest: w in (0, 1], one of them 1.
    double largest = -INFINITY;
    for (const double e : energy)
        largest = std::max(largest, -dBeta * spins * e);
    const double e0 = Mean(energy);
    double absM0 = 0.0;
    for (const double m : magnetisation)
        absM0 += std::fabs(m);
    absM0 /= static_cast<double>(n);

    std::vector<std::vector<double>> w(SeriesCount, std::vector<double>(n));
    double sumW = 0.0, sumW2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Subtracting the largest exponent scales every weight by the same factor, which cancels
        // in each ratio below.
        const double weight = std::exp(-dBeta * spins * energy[i] - largest);
        const double de = energy[i] - e0, dm = std::fabs(magnetisation[i]) - absM0;
        const double m2 = magnetisation[i] * magnetisation[i];
        w[Weight][i] = weight;
        w[WeightE][i] = weight * de;
        w[WeightE2][i] = weight * de * de;
        w[WeightM][i] = weight * dm;
        w[WeightM2][i] = weight * dm * dm;
        // The Binder cumulant needs moments about zero, so these two series use m itself, not the
        // centred dm.
        w[WeightAbsM2][i] = weight * m2;
        w[WeightM4][i] = weight * m2 * m2;
        sumW += weight;
        sumW2 += weight * weight;
    }
    // The pointers follow the order of the enum, which the functions below index by.
    std::vector<const std::vector<double>*> series;
    for (const std::vector<double>& s : w)
        series.push_back(&s);

    const double beta = 1.0 / toTemperature;
    ReweightedPoint p;
    p.temperature = toTemperature;
    p.blocks = blocks;
    // Equal weights give n; weights 1 and 0.5 give 2.25 / 1.25 = 1.8 samples out of 2.
    p.effectiveSamples = sumW * sumW / sumW2;
    p.far = p.effectiveSamples < FarEffectiveFraction * static_cast<double>(n);
    p.energy = FromJackknife(series, blocks, [e0](const std::vector<double>& a) { return e0 + a[WeightE] / a[Weight]; });
    p.specificHeat = FromJackknife(series, blocks, [spins, beta](const std::vector<double>& a) {
        const double mean = a[WeightE] / a[Weight];
        // The mean of de is zero only under equal weights, so its square must still be subtracted.
        return spins * beta * beta * (a[WeightE2] / a[Weight] - mean * mean);
    });
    p.absMagnetisation =
        FromJackknife(series, blocks, [absM0](const std::vector<double>& a) { return absM0 + a[WeightM] / a[Weight]; });
    p.susceptibility = FromJackknife(series, blocks, [spins, beta](const std::vector<double>& a) {
        const double mean = a[WeightM] / a[Weight];
        return spins * beta * (a[WeightM2] / a[Weight] - mean * mean);
    });
    p.binderCumulant = FromJackknife(series, blocks, [](const std::vector<double>& a) {
        const double m2 = a[WeightAbsM2] / a[Weight], m4 = a[WeightM4] / a[Weight];
        return m2 > 0.0 ? 1.0 - m4 / (3.0 * m2 * m2) : 0.0;
    });
    return p;
}

std::vector<ReweightedPoint> ReweightRange(const std::vector<double>& energy,
                                           const std::vector<double>& magnetisation, int sites,
                                           double fromTemperature, double from, double to, double step, int blocks)
{
    // Rounded because truncation could lose the end point: 2.0 to 2.3 in steps of 0.1 divides to
    // just under 3, and must give 4 points.
    const long count = std::lround((to - from) / step) + 1;
    std::vector<ReweightedPoint> points;
    points.reserve(static_cast<size_t>(count));
    for (long k = 0; k < count; ++k)
        points.push_back(
            Reweight(energy, magnetisation, sites, fromTemperature, from + static_cast<double>(k) * step, blocks));
    return points;
}
