#include "RunSummary.h"

#include "ExactSolution.h"
#include "Jackknife.h"
#include "TorusSolution.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
ObservableEstimate FromSeries(const SeriesEstimate& s)
{
    ObservableEstimate e;
    e.mean = s.mean;
    e.error = s.meanError;
    e.tau = s.tau;
    e.tauError = s.tauError;
    e.count = s.count;
    e.windowFound = s.windowFound;
    e.lengthTau = s.tau;
    e.lengthNeededInTau = ReliableLengthInTau;
    return e;
}

// scale * (<x^2> - <x>^2) by the blocked jackknife, from the centred series
// d = x - <x> (the same value, without the cancellation of two large means).
ObservableEstimate FluctuationEstimate(const std::vector<double>& x, const SeriesEstimate& ofX, double scale)
{
    const size_t n = x.size();
    std::vector<double> d(n), d2(n);
    for (size_t i = 0; i < n; ++i) {
        d[i] = x[i] - ofX.mean;
        d2[i] = d[i] * d[i];
    }
    const SeriesEstimate ofSquares = EstimateSeries(d2);

    ObservableEstimate e;
    e.tau = ofSquares.tau;
    e.tauError = ofSquares.tauError;
    e.count = n;
    e.windowFound = ofX.windowFound && ofSquares.windowFound;
    e.lengthTau = std::max(ofX.tau, ofSquares.tau);
    e.lengthNeededInTau = DerivedReliableLengthInTau;
    const MeansFunction quantity = [scale](const std::vector<double>& means) {
        return scale * (means[1] - means[0] * means[0]);
    };
    if (n < 2) {
        e.mean = quantity({0.0, d2.empty() ? 0.0 : d2[0]});
        e.error = e.tau = e.tauError = e.lengthTau = std::numeric_limits<double>::quiet_NaN();
        e.windowFound = false;
        return e;
    }
    // As many blocks of BlockLengthInTau tau as fit, within the bounds (the
    // least number also when tau is not a number).
    const double fit = static_cast<double>(n) / (BlockLengthInTau * e.lengthTau);
    int blocks = MinimumBlocks;
    if (fit >= MaximumBlocks)
        blocks = MaximumBlocks;
    else if (fit >= MinimumBlocks)
        blocks = static_cast<int>(fit);
    blocks = static_cast<int>(std::min<size_t>(static_cast<size_t>(blocks), n));
    const JackknifeEstimate j = BlockJackknife({&d, &d2}, blocks, quantity);
    // The plug-in variance is low by the variance of the mean; that is
    // known from x's own tau, also where the blocks are too short for the
    // jackknife's bias correction.
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += d[i];
        squares += d2[i];
    }
    const double mean = sum / static_cast<double>(n);
    e.mean = quantity({mean, squares / static_cast<double>(n)}) + scale * ofX.meanError * ofX.meanError;
    e.error = j.error;
    return e;
}

// Pooled combination of one observable over the chains.
ObservableEstimate Combine(const std::vector<ChainResult>& chains, int index)
{
    ObservableEstimate c;
    double samples = 0.0, mean = 0.0, errorSquares = 0.0, tau = 0.0, tauErrorSquares = 0.0, lengthTau = 0.0;
    c.count = std::numeric_limits<size_t>::max();
    for (const ChainResult& chain : chains) {
        const ObservableEstimate& e = chain.observables[index];
        const double n = static_cast<double>(e.count);
        samples += n;
        mean += n * e.mean;
        errorSquares += n * n * e.error * e.error;
        tau += n * e.tau;
        tauErrorSquares += n * n * e.tauError * e.tauError;
        lengthTau += n * e.lengthTau;
        c.count = std::min(c.count, e.count);
        c.windowFound = c.windowFound && e.windowFound;
        c.lengthNeededInTau = e.lengthNeededInTau;
    }
    c.chains = chains.size();
    c.mean = mean / samples;
    c.error = std::sqrt(errorSquares) / samples;
    c.tau = tau / samples;
    c.tauError = std::sqrt(tauErrorSquares) / samples;
    c.lengthTau = lengthTau / samples;
    return c;
}

std::optional<double> ExactValue(SummaryObservable observable, double temperature)
{
    switch (observable) {
    case SummaryObservable::Energy:
        return TorusExactValues(temperature, ProgramLatticeSide, ProgramLatticeSide).energyPerSpin;
    case SummaryObservable::SpecificHeat:
        return TorusExactValues(temperature, ProgramLatticeSide, ProgramLatticeSide).specificHeatPerSpin;
    case SummaryObservable::AbsMagnetisation: return TorusSpontaneousMagnetisation(temperature, ProgramLatticeSide);
    // m^2 exceeds |m|^2 by the variance of m, of order 1 / N: the lattice's
    // finite size shows in its fifth digit, and no exact value is known.
    case SummaryObservable::MagnetisationSquared:
    case SummaryObservable::Susceptibility:
    case SummaryObservable::Acceptance: break;
    }
    return std::nullopt;
}
}  // namespace

const char* SummaryObservableName(SummaryObservable observable)
{
    switch (observable) {
    case SummaryObservable::Energy: return "energy";
    case SummaryObservable::AbsMagnetisation: return "abs_magnetisation";
    case SummaryObservable::MagnetisationSquared: return "magnetisation_squared";
    case SummaryObservable::SpecificHeat: return "specific_heat";
    case SummaryObservable::Susceptibility: return "susceptibility";
    case SummaryObservable::Acceptance: return "acceptance";
    }
    return "";
}

void ChainSeries::Add(double energyPerSpin, double magnetisationPerSpin, double accepted)
{
    energy.push_back(energyPerSpin);
    magnetisation.push_back(magnetisationPerSpin);
    acceptedFlips.push_back(accepted);
}

void ChainSeries::Clear()
{
    energy.clear();
    magnetisation.clear();
    acceptedFlips.clear();
}

bool ObservableEstimate::Reliable() const
{
    return windowFound && lengthTau > 0.0 && static_cast<double>(count) >= lengthNeededInTau * lengthTau;
}

ChainResult AnalyseChain(const ChainSeries& series, double temperature, int sites)
{
    const size_t n = series.energy.size();
    const double spins = static_cast<double>(sites);
    std::vector<double> absM(n), m2(n), acceptance(n);
    for (size_t i = 0; i < n; ++i) {
        absM[i] = std::fabs(series.magnetisation[i]);
        m2[i] = series.magnetisation[i] * series.magnetisation[i];
        acceptance[i] = series.acceptedFlips[i] / spins;   // N attempts per sweep
    }
    const SeriesEstimate energy = EstimateSeries(series.energy);
    const SeriesEstimate absMagnetisation = EstimateSeries(absM);

    ChainResult result;
    auto at = [&result](SummaryObservable o) -> ObservableEstimate& {
        return result.observables[static_cast<int>(o)];
    };
    at(SummaryObservable::Energy) = FromSeries(energy);
    at(SummaryObservable::AbsMagnetisation) = FromSeries(absMagnetisation);
    at(SummaryObservable::MagnetisationSquared) = FromSeries(EstimateSeries(m2));
    at(SummaryObservable::Acceptance) = FromSeries(EstimateSeries(acceptance));
    at(SummaryObservable::SpecificHeat) =
        FluctuationEstimate(series.energy, energy, spins / (temperature * temperature));
    at(SummaryObservable::Susceptibility) = FluctuationEstimate(absM, absMagnetisation, spins / temperature);
    return result;
}

std::vector<SummaryRow> CombineChains(const std::vector<ChainResult>& chains, double temperature)
{
    std::vector<SummaryRow> rows;
    for (int index = 0; index < SummaryObservableCount; ++index) {
        const auto observable = static_cast<SummaryObservable>(index);
        rows.push_back({observable, Combine(chains, index), ExactValue(observable, temperature)});
    }
    return rows;
}

std::vector<SummaryRow> SummariseRun(const std::vector<ChainSeries>& chains, double temperature, int sites)
{
    std::vector<ChainResult> results;
    results.reserve(chains.size());
    for (const ChainSeries& chain : chains)
        results.push_back(AnalyseChain(chain, temperature, sites));
    return CombineChains(results, temperature);
}
