/*
 * Turns the reweighted grids of several independent chains into one CSV table, a row for each
 * temperature and observable. The chains are averaged grid point by grid point, matched by index
 * alone, so they must carry the same temperatures in the same order; the grid check here tells
 * whether they do, and has to hold before pooling or formatting. Formatting pools first, then sets
 * the exact value, where there is one, beside each mean.
 */
#include "ReweightTable.h"

#include "RunSettings.h"
#include "SummaryTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
constexpr int MeanDigits = 10;
constexpr int ErrorDigits = 3;
const char* const Header = "temperature,observable,mean,error,exact,effective_samples,note\n";

// Susceptibility and the Binder cumulant have no exact value here, which leaves their exact column
// empty.
std::optional<double> ExactAt(ReweightedObservable observable, const ModelPoint& point)
{
    switch (observable) {
    case ReweightedObservable::Energy: return ExactEnergy(point);
    case ReweightedObservable::SpecificHeat: return ExactSpecificHeat(point);
    case ReweightedObservable::AbsMagnetisation: return ExactAbsMagnetisation(point);
    default: return std::nullopt;
    }
}
}  // namespace

const char* ReweightedObservableName(ReweightedObservable observable)
{
    switch (observable) {
    case ReweightedObservable::Energy: return "energy";
    case ReweightedObservable::SpecificHeat: return "specific_heat";
    case ReweightedObservable::AbsMagnetisation: return "abs_magnetisation";
    case ReweightedObservable::Susceptibility: return "susceptibility";
    case ReweightedObservable::BinderCumulant: return "binder_cumulant";
    }
    return "";
}

// The reference points into the given point, so it lives no longer than that point does.
const ReweightedValue& ValueOf(const ReweightedPoint& point, ReweightedObservable observable)
{
    switch (observable) {
    case ReweightedObservable::Energy: return point.energy;
    case ReweightedObservable::SpecificHeat: return point.specificHeat;
    case ReweightedObservable::AbsMagnetisation: return point.absMagnetisation;
    case ReweightedObservable::Susceptibility: return point.susceptibility;
    case ReweightedObservable::BinderCumulant: break;
    }
    return point.binderCumulant;
}

// False for no chains or an empty first grid, so true also means that pooling has something to
// work on. Temperatures are compared by their bits: two that differ only in the last place count
// as different grids.
bool SameGrid(const std::vector<ChainResult>& chains)
{
    if (chains.empty() || chains.front().reweighted.empty())
        return false;
    const std::vector<ReweightedPoint>& first = chains.front().reweighted;
    for (const ChainResult& chain : chains) {
        if (chain.reweighted.size() != first.size())
            return false;
        for (size_t k = 0; k < first.size(); ++k)
            if (std::memcmp(&chain.reweighted[k].temperature, &first[k].temperature, sizeof(double)) != 0)
                return false;
    }
    return true;
}

// Needs at least one chain and a shared grid. Each chain weighs the same whatever its length, and
// errors add in quadrature as for independent chains: errors 0.3 and 0.4 from two chains give
// sqrt(0.09 + 0.16) / 2 = 0.25.
std::vector<PooledReweight> PoolReweighted(const std::vector<ChainResult>& chains)
{
    const double starts = static_cast<double>(chains.size());
    double samples = 0.0;
    for (const ChainResult& chain : chains)
        samples += static_cast<double>(chain.observables[static_cast<int>(SummaryObservable::Energy)].count);
    std::vector<PooledReweight> pooled(chains.front().reweighted.size());
    for (size_t k = 0; k < pooled.size(); ++k) {
        PooledReweight& p = pooled[k];
        p.temperature = chains.front().reweighted[k].temperature;
        for (int o = 0; o < ReweightedObservableCount; ++o) {
            double sum = 0.0, squaredErrors = 0.0;
            for (const ChainResult& chain : chains) {
                const ReweightedValue& v = ValueOf(chain.reweighted[k], static_cast<ReweightedObservable>(o));
                sum += v.value;
                squaredErrors += v.error * v.error;
            }
            p.values[o] = {sum / starts, std::sqrt(squaredErrors) / starts};
        }
        for (const ChainResult& chain : chains)
            p.effectiveSamples += chain.reweighted[k].effectiveSamples;
        // Both sides are sums over the chains, so the mark judges the pooled data, not a single
        // chain.
        p.far = p.effectiveSamples < FarEffectiveFraction * samples;
    }
    return pooled;
}

std::string FormatReweightCsv(const std::vector<ChainResult>& chains, const ModelPoint& point)
{
    std::string csv = Header;
    for (const PooledReweight& p : PoolReweighted(chains)) {
        // Only the temperature moves along the grid; the exact value is taken with the rest of the
        // model unchanged.
        ModelPoint at = point;
        at.temperature = p.temperature;
        char samples[64];
        std::snprintf(samples, sizeof samples, "%.1f", p.effectiveSamples);
        for (int o = 0; o < ReweightedObservableCount; ++o) {
            const auto observable = static_cast<ReweightedObservable>(o);
            const std::optional<double> exact = ExactAt(observable, at);
            csv += ShortestDecimal(p.temperature) + ',' + ReweightedObservableName(observable) + ',' +
                   SignificantDigits(p.values[o].value, MeanDigits) + ',' + SignificantDigits(p.values[o].error, ErrorDigits) + ',' +
                   (exact ? SignificantDigits(*exact, MeanDigits) : std::string()) + ',' + samples + ',' +
                   (p.far ? "far" : "") + '\n';
        }
    }
    return csv;
}
