/*
 * Turns a temperature and a lattice side into an expected relaxation time in sweeps, a power of
 * the correlation length; both public estimates share one helper and differ only at and above Tc.
 */
#include "RelaxationTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

double CorrelationLength(double temperature)
{
    const double k = 1.0 / temperature;
    const double dual = std::atanh(std::exp(-2.0 * k));
    if (k < dual)
        return 1.0 / (2.0 * (dual - k));
    if (k > dual)
        return 1.0 / (4.0 * (k - dual));
    return std::numeric_limits<double>::infinity();
}

namespace {
double CriticalSlowingDown(double temperature, int side, double amplitudeAboveTc)
{
    const double largestLength = LargestCorrelationLengthInSides * static_cast<double>(side);
    const double atTc = RelaxationTimeAmplitude * std::pow(largestLength, DynamicExponent);
    const double k = 1.0 / temperature;
    const bool belowTc = k > std::atanh(std::exp(-2.0 * k));
    // At Tc the correlation length is infinite, and this min makes it finite.
    const double length = std::min(CorrelationLength(temperature), largestLength);
    // The steeper exponent needs the cap: for side 250 at length 62.5 it would give about 29700
    // sweeps, against 15550 at Tc.
    if (belowTc)
        return std::min(atTc, RelaxationTimeAmplitudeBelowTc * std::pow(length, DynamicExponentBelowTc));
    return amplitudeAboveTc * std::pow(length, DynamicExponent);
}
}  // namespace

double ExpectedSlowestTau(double temperature, int side)
{
    return CriticalSlowingDown(temperature, side, RelaxationTimeAmplitude);
}

double ExpectedMagnetisationTau(double temperature, int side)
{
    return CriticalSlowingDown(temperature, side, MagnetisationAmplitude);
}
