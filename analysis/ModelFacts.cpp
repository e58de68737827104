#include "ModelFacts.h"

#include "ExactSolution.h"
#include "RelaxationTime.h"
#include "TorusSolution.h"

namespace {
bool ZeroField(const ModelPoint& point)
{
    return point.field == 0.0;
}

// Whether the torus's energy and specific heat keep their ten digits at
// the point: always from SeriesSmallestSide on, and on smaller lattices,
// which have Kaufman's formula alone, where the larger ones use it too.
bool TorusValuesHold(const ModelPoint& point)
{
    return point.side >= SeriesSmallestSide ||
           (point.temperature >= SeriesBelowTemperature && point.temperature <= SeriesAboveTemperature);
}
}  // namespace

ModelPoint WindowModelAt(double temperature)
{
    ModelPoint point;
    point.temperature = temperature;
    return point;
}

std::optional<double> ExactEnergy(const ModelPoint& point)
{
    if (!ZeroField(point) || !TorusValuesHold(point))
        return std::nullopt;
    return TorusExactValues(point.temperature, point.side, point.side).energyPerSpin;
}

std::optional<double> ExactSpecificHeat(const ModelPoint& point)
{
    if (!ZeroField(point) || !TorusValuesHold(point))
        return std::nullopt;
    return TorusExactValues(point.temperature, point.side, point.side).specificHeatPerSpin;
}

std::optional<double> ExactAbsMagnetisation(const ModelPoint& point)
{
    if (!ZeroField(point))
        return std::nullopt;
    return TorusSpontaneousMagnetisation(point.temperature, point.side);
}

std::optional<double> StuckMagnetisationBelow(const ModelPoint& point)
{
    if (!ZeroField(point))
        return std::nullopt;
    const std::optional<double> yang = SpontaneousMagnetisation(point.temperature);
    if (!yang || !(point.side > StuckCorrelationLengths * CorrelationLength(point.temperature)))
        return std::nullopt;
    return StuckFractionOfYang * *yang;
}

double SlowestTauFloor(const ModelPoint& point)
{
    switch (point.update) {
    case UpdateRule::HeatBath: return ExpectedSlowestTau(point.temperature, point.side);
    case UpdateRule::Wolff:
    case UpdateRule::SwendsenWang: break;
    }
    return 0.0;
}

double MagnetisationTauFloor(const ModelPoint& point)
{
    switch (point.update) {
    case UpdateRule::HeatBath: return ExpectedMagnetisationTau(point.temperature, point.side);
    case UpdateRule::Wolff:
    case UpdateRule::SwendsenWang: break;
    }
    return 0.0;
}

double SusceptibilityTauShare(const ModelPoint& point)
{
    const bool symmetric = ZeroField(point) && point.temperature > CriticalTemperature;
    switch (point.update) {
    case UpdateRule::HeatBath: return symmetric ? SusceptibilityTauShareSymmetric : SusceptibilityTauShareOrdered;
    case UpdateRule::Wolff:
    case UpdateRule::SwendsenWang: break;
    }
    return SusceptibilityTauShareOrdered;
}

double BinderCumulantTauShare(const ModelPoint& point)
{
    switch (point.update) {
    case UpdateRule::HeatBath: return BinderTauShare;
    case UpdateRule::Wolff:
    case UpdateRule::SwendsenWang: break;
    }
    return 0.0;
}
