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

double ExpectedSlowestTau(double temperature, int side)
{
    const double length =
        std::min(CorrelationLength(temperature), LargestCorrelationLengthInSides * static_cast<double>(side));
    return RelaxationTimeAmplitude * std::pow(length, DynamicExponent);
}
