#include "RunSummary.h"

#include "ChiSquare.h"
#include "EstimateFields.h"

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
    e.lengthTauError = s.tauError;
    return e;
}

SeriesEstimate WithTail(SeriesEstimate s, double slowestTau)
{
    AddExponentialTail(s, slowestTau);
    return s;
}

// The error of a tau raised from tau +- tauError to reference (> tau) in a
// chain of count sweeps: such that the upper bound is the larger of the
// old one and reference's own at this length (TauErrorAt). A floor or
// another series' tau is no more certain for not having been measured
// here; taken as exact, it let the runs whose own tau came out low (their
// slow mode showed least, and their |m| and m^2 were low with it) pass
// the length test that the others failed, and those runs' m^2 lay up to
// 4.3 errors below the mean of all at T = 2.4.
double RaisedTauError(double tau, double tauError, double reference, size_t count)
{
    const double fromOwn = (tau + TauUpperBoundErrors * tauError - reference) / TauUpperBoundErrors;
    const double atReference = TauErrorAt(reference, count);
    return std::max({0.0, fromOwn, std::isfinite(atReference) ? atReference : 0.0});
}

// The series' estimate with tau never below reference, the mean's error
// grown with it and tau's as RaisedTauError says.
SeriesEstimate Raised(SeriesEstimate s, double reference)
{
    if (std::isfinite(s.tau) && s.tau > 0.0 && std::isfinite(reference) && reference > s.tau) {
        s.meanError *= std::sqrt(reference / s.tau);
        s.tauError = RaisedTauError(s.tau, s.tauError, reference, s.count);
        s.tau = reference;
    }
    return s;
}

// The estimate with tau never below reference, the error grown with it,
// and the length the run is judged by never shorter than before: tau's
// upper bound, the one printed and the one the length is judged by,
// becomes the larger of the estimate's own and reference's
// (RaisedTauError).
void RaiseTau(ObservableEstimate& e, double reference)
{
    if (!(std::isfinite(e.tau) && e.tau > 0.0 && std::isfinite(reference) && reference > e.tau))
        return;
    e.error *= std::sqrt(reference / e.tau);
    e.tauError = RaisedTauError(e.tau, e.tauError, reference, e.count);
    e.tau = reference;
    if (reference > e.lengthTau) {
        e.lengthTauError = RaisedTauError(e.lengthTau, e.lengthTauError, reference, e.count);
        e.lengthTau = reference;
    }
}

// The Binder cumulant rests on the means of m^2 and m^4: it is vouched for
// no sooner than m^2 itself. Its length is judged by the larger of its own
// need and m^2's (in its own units: m^2 needs ReliableLengthInTau of its
// tau, the cumulant DerivedReliableLengthInTau), and m^2's window must have
// been found too. Judged by its own tau alone, at T = 2.4 with 20000 sweeps,
// where m^2 rests on about 40 independent samples and is short, 28 of 64
// cumulants were trusted, their errors smallest where U was largest, and
// one lay 3.5 errors above the mean of all.
void JudgedNoShorterThan(ObservableEstimate& binder, const ObservableEstimate& m2)
{
    const double scale = LengthNeededInTau(SummaryObservable::MagnetisationSquared) /
                         LengthNeededInTau(SummaryObservable::BinderCumulant);
    const double own = binder.lengthTau + TauUpperBoundErrors * binder.lengthTauError;
    const double ofM2 = scale * (m2.lengthTau + TauUpperBoundErrors * m2.lengthTauError);
    binder.windowFound = binder.windowFound && m2.windowFound;
    if (!(ofM2 > own))
        return;
    binder.lengthTau = scale * m2.lengthTau;
    binder.lengthTauError = scale * m2.lengthTauError;
}

ObservableEstimate FromSeriesRaised(const SeriesEstimate& s, double reference)
{
    ObservableEstimate e = FromSeries(s);
    RaiseTau(e, reference);
    return e;
}

// scale * (<x^2> - <x>^2) from the centred series d = x - <x> (the same
// value, without the cancellation of two large means), with the error of
// the mean of d^2 (the linear part of the estimator's fluctuation, d's own
// mean being 0) from d^2's tau.
ObservableEstimate FluctuationEstimate(const std::vector<double>& x, const SeriesEstimate& ofX, double scale,
                                       double slowestTau, LagSums lagSums)
{
    const size_t n = x.size();
    std::vector<double> d(n), d2(n);
    for (size_t i = 0; i < n; ++i) {
        d[i] = x[i] - ofX.mean;
        d2[i] = d[i] * d[i];
    }
    const SeriesEstimate ofSquares = WithTail(EstimateSeries(d2, lagSums), slowestTau);

    ObservableEstimate e;
    e.tau = ofSquares.tau;
    e.tauError = ofSquares.tauError;
    e.count = n;
    e.windowFound = ofX.windowFound && ofSquares.windowFound;
    const bool xSlower = ofX.tau > ofSquares.tau;
    e.lengthTau = xSlower ? ofX.tau : ofSquares.tau;
    e.lengthTauError = xSlower ? ofX.tauError : ofSquares.tauError;
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += d[i];
        squares += d2[i];
    }
    const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
    const double plugIn = n > 0 ? scale * (squares / static_cast<double>(n) - mean * mean) : 0.0;
    if (n < 2) {
        e.mean = plugIn;
        e.error = e.tau = e.tauError = e.lengthTau = e.lengthTauError = std::numeric_limits<double>::quiet_NaN();
        e.windowFound = false;
        return e;
    }
    // The plug-in variance is low by the variance of the mean, known from
    // x's own tau.
    e.mean = plugIn + scale * ofX.meanError * ofX.meanError;
    e.error = scale * ofSquares.meanError;
    return e;
}

// U = 1 - b / (3 a^2) of the moments a = <m^2>, b = <m^4>; 0 where a is not
// positive (no magnetisation at all: U undefined).
double BinderOfMoments(double a, double b)
{
    return a > 0.0 ? 1.0 - b / (3.0 * a * a) : 0.0;
}

// The Binder cumulant of a chain from its m^2 series: the plug-in value,
// with the error of the linearised series' mean from its tau (the tail of
// the chain's slowest tau added, as for m^2).
ObservableEstimate BinderEstimate(const std::vector<double>& m2, double slowestTau, LagSums lagSums)
{
    const size_t n = m2.size();
    double a = 0.0, b = 0.0;
    for (const double x : m2) {
        a += x;
        b += x * x;
    }
    if (n > 0) {
        a /= static_cast<double>(n);
        b /= static_cast<double>(n);
    }
    ObservableEstimate e;
    e.mean = BinderOfMoments(a, b);
    e.count = n;
    if (n < 2) {
        e.error = e.tau = e.tauError = e.lengthTau = e.lengthTauError = std::numeric_limits<double>::quiet_NaN();
        e.windowFound = false;
        return e;
    }
    if (!(a > 0.0)) {   // m = 0 throughout: nothing fluctuates, and U has no value to give an error to
        e.error = e.tauError = e.lengthTauError = 0.0;
        return e;
    }
    const double byA = 2.0 * b / (3.0 * a * a * a), byB = -1.0 / (3.0 * a * a);
    std::vector<double> linear(n);
    for (size_t i = 0; i < n; ++i)
        linear[i] = byA * (m2[i] - a) + byB * (m2[i] * m2[i] - b);
    SeriesEstimate s = EstimateSeries(linear, lagSums);
    AddExponentialTail(s, slowestTau);
    e.error = s.meanError;
    e.tau = e.lengthTau = s.tau;
    e.tauError = e.lengthTauError = s.tauError;
    e.windowFound = s.windowFound;
    return e;
}

// The pooled U: that of the pooled moments, each chain's <m^4> taken back
// from its U and <m^2> (RunSummary.h).
double PooledBinderCumulant(const std::vector<ChainResult>& chains)
{
    double samples = 0.0, a = 0.0, b = 0.0;
    for (const ChainResult& chain : chains) {
        const double n = static_cast<double>(chain.observables[static_cast<int>(SummaryObservable::BinderCumulant)].count);
        const double ak = chain.observables[static_cast<int>(SummaryObservable::MagnetisationSquared)].mean;
        const double uk = chain.observables[static_cast<int>(SummaryObservable::BinderCumulant)].mean;
        samples += n;
        a += n * ak;
        b += n * 3.0 * (1.0 - uk) * ak * ak;
    }
    return samples > 0.0 ? BinderOfMoments(a / samples, b / samples) : 0.0;
}

// Every observable of one stretch of a chain, without the drift test; the
// signed m only where the point has a row for it.
ChainResult AnalyseStretch(const ChainSeries& series, size_t begin, size_t end, const ModelPoint& point, int sites,
                           LagSums lagSums)
{
    const size_t n = end - begin;
    const double spins = static_cast<double>(sites);
    const double temperature = point.temperature;
    const bool signedM = SummaryHasRow(SummaryObservable::Magnetisation, point);
    std::vector<double> energy(series.energy.begin() + begin, series.energy.begin() + end);
    std::vector<double> absM(n), m2(n), acceptance(n);
    for (size_t i = 0; i < n; ++i) {
        const double m = series.magnetisation[begin + i];
        absM[i] = std::fabs(m);
        m2[i] = m * m;
        acceptance[i] = series.acceptedFlips[begin + i] / spins;   // N attempts per sweep
    }
    // The series estimated on their own, the signed m's last.
    enum { OfEnergy, OfAbsM, OfM2, OfAcceptance, OfM, MostSeries };
    SeriesEstimate estimates[MostSeries] = {EstimateSeries(energy, lagSums), EstimateSeries(absM, lagSums),
                                            EstimateSeries(m2, lagSums), EstimateSeries(acceptance, lagSums)};
    const int seriesCount = signedM ? MostSeries : OfM;
    if (signedM)
        estimates[OfM] = EstimateSeries(std::vector<double>(series.magnetisation.begin() + begin,
                                                            series.magnetisation.begin() + end),
                                        lagSums);
    // The chain's slowest mode, as far as these observables see it. At zero
    // field the four are even (unchanged when every spin flips), so the
    // signed m's slower sign changes, which carry no physics there, leave
    // nothing in their autocorrelations; in a field, which picks the sign,
    // m is one of them. Never taken below the dynamics' floor
    // (SlowestTauFloor), which a run's own estimate falls short of near Tc.
    double slowestOwnTau = 0.0;
    for (int k = 0; k < seriesCount; ++k)
        if (std::isfinite(estimates[k].tau))
            slowestOwnTau = std::max(slowestOwnTau, estimates[k].tau);
    const double tailTau = std::max(slowestOwnTau, SlowestTauFloor(point));
    for (int k = 0; k < seriesCount; ++k)
        AddExponentialTail(estimates[k], tailTau);
    const SeriesEstimate& ofEnergy = estimates[OfEnergy];
    // The magnetisation's family never gets a tau below the chain's slowest
    // even mode or what the dynamics gives |m| (MagnetisationTauFloor).
    double family = MagnetisationTauFloor(point);
    for (int k = 0; k < OfM; ++k)
        if (std::isfinite(estimates[k].tau))
            family = std::max(family, estimates[k].tau);
    const SeriesEstimate ofAbsM = Raised(estimates[OfAbsM], family);

    ChainResult result;
    auto at = [&result](SummaryObservable o) -> ObservableEstimate& {
        return result.observables[static_cast<int>(o)];
    };
    at(SummaryObservable::Energy) = FromSeries(ofEnergy);
    at(SummaryObservable::AbsMagnetisation) = FromSeriesRaised(estimates[OfAbsM], family);
    at(SummaryObservable::MagnetisationSquared) = FromSeriesRaised(estimates[OfM2], family);
    at(SummaryObservable::Acceptance) = FromSeries(estimates[OfAcceptance]);
    // A squared fluctuation forgets twice as fast as the fluctuation: for
    // Gaussian ones its autocorrelation is the square of the fluctuation's
    // (Isserlis), so its slow tail decays with half the slowest tau.
    const double squaredTailTau = 0.5 * slowestOwnTau;
    at(SummaryObservable::SpecificHeat) =
        FluctuationEstimate(energy, ofEnergy, spins / (temperature * temperature), squaredTailTau, lagSums);
    at(SummaryObservable::Susceptibility) =
        FluctuationEstimate(absM, ofAbsM, spins / temperature, squaredTailTau, lagSums);
    // Never below the share of the family's tau that its even function of m
    // forgets in (SusceptibilityTauShare): with half of it, as for the
    // square of a Gaussian, the errors of chi above Tc were 0.87 of the
    // spread and some low runs 5.9 errors off.
    RaiseTau(at(SummaryObservable::Susceptibility), SusceptibilityTauShare(point) * family);
    ObservableEstimate full = FromSeriesRaised(estimates[OfM2], family);
    full.mean *= spins / temperature;
    full.error *= spins / temperature;
    at(SummaryObservable::SusceptibilityFull) = full;
    if (signedM)
        at(SummaryObservable::Magnetisation) = FromSeries(estimates[OfM]);
    at(SummaryObservable::BinderCumulant) = BinderEstimate(m2, tailTau, lagSums);
    RaiseTau(at(SummaryObservable::BinderCumulant), BinderCumulantTauShare(point) * family);
    JudgedNoShorterThan(at(SummaryObservable::BinderCumulant), at(SummaryObservable::MagnetisationSquared));
    // The slowest of them, with its tail, for the length the run needs.
    double slowest = n < 2 ? std::numeric_limits<double>::quiet_NaN() : 0.0, slowestError = slowest;
    for (int k = 0; k < seriesCount; ++k)
        if (std::isfinite(estimates[k].tau) && estimates[k].tau > slowest) {
            slowest = estimates[k].tau;
            slowestError = estimates[k].tauError;
        }
    bool allFound = true;
    for (int k = 0; k < seriesCount; ++k)
        allFound = allFound && estimates[k].windowFound;
    for (int o = 0; o < SummaryObservableCount; ++o) {
        if (!SummaryHasRow(static_cast<SummaryObservable>(o), point))
            continue;   // left as ObservableEstimate{}
        ObservableEstimate& e = result.observables[o];
        e.lengthNeededInTau = LengthNeededInTau(static_cast<SummaryObservable>(o));
        e.slowestTau = slowest;
        e.slowestTauError = slowestError;
        e.slowestWindowFound = allFound;
    }
    return result;
}

// (a - b)^2 / (ea^2 + eb^2), or nothing where the errors are not positive numbers.
std::optional<double> SquaredDifference(double a, double ea, double b, double eb)
{
    const double variance = ea * ea + eb * eb;
    if (!(variance > 0.0) || !std::isfinite(variance) || !std::isfinite(a - b))
        return std::nullopt;
    return (a - b) * (a - b) / variance;
}

// A sample-weighted mean or error of field f whose plain sums overflowed
// (values near the largest double, as the specific heat of a hot start at
// the lowest temperatures has): taken again with the weights n_k / sum n_k
// first, and the error's squares scaled by its largest term. Where a
// chain's value is itself no finite number, plain stays.
double PooledWithoutOverflow(const std::vector<ChainResult>& chains, int index, const EstimateField& f,
                             double samples, double plain)
{
    double largest = 0.0;
    for (const ChainResult& chain : chains) {
        const ObservableEstimate& e = chain.observables[index];
        const double x = e.*f.real;
        if (!std::isfinite(x))
            return plain;
        largest = std::max(largest, std::fabs(static_cast<double>(e.count) / samples * x));
    }
    double sum = 0.0;
    for (const ChainResult& chain : chains) {
        const ObservableEstimate& e = chain.observables[index];
        const double weighted = static_cast<double>(e.count) / samples * (e.*f.real);
        sum += f.pooling == FieldPooling::SampleMean ? weighted : (weighted / largest) * (weighted / largest);
    }
    return f.pooling == FieldPooling::SampleMean ? sum : largest * std::sqrt(sum);
}

// The Starts' different cluster counts a sweep, ascending.
std::vector<unsigned long long> ClusterCounts(const std::vector<ChainResult>& chains)
{
    std::vector<unsigned long long> counts;
    for (const ChainResult& chain : chains)
        counts.push_back(chain.clustersPerSweep);
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

bool ClusterCountsDiffer(const std::vector<ChainResult>& chains)
{
    return ClusterCounts(chains).size() > 1;
}

// Pooled combination of one observable over the chains, field by field as
// EstimateFields says, with the chains' means compared among themselves for
// the drift test.
ObservableEstimate Combine(const std::vector<ChainResult>& chains, int index)
{
    ObservableEstimate c;
    double samples = 0.0;
    double sums[EstimateFieldCount] = {};
    for (const EstimateField& f : EstimateFields) {
        if (f.kind == FieldKind::Count && f.pooling == FieldPooling::Smallest)
            c.*f.count = std::numeric_limits<size_t>::max();
        else if (f.kind == FieldKind::Count && f.pooling == FieldPooling::Sum)
            c.*f.count = 0;
        else if (f.kind == FieldKind::Flag && f.pooling == FieldPooling::All)
            c.*f.flag = true;
    }
    for (const ChainResult& chain : chains) {
        const ObservableEstimate& e = chain.observables[index];
        const double n = static_cast<double>(e.count);
        samples += n;
        for (size_t k = 0; k < EstimateFieldCount; ++k) {
            const EstimateField& f = EstimateFields[k];
            switch (f.kind) {
            case FieldKind::Real: {
                const double x = e.*f.real;
                if (f.pooling == FieldPooling::SampleMean)
                    sums[k] += n * x;
                else if (f.pooling == FieldPooling::SampleError)
                    sums[k] += n * n * x * x;
                else if (f.pooling == FieldPooling::Sum)
                    sums[k] += x;
                else
                    c.*f.real = x;
                break;
            }
            case FieldKind::Count:
                if (f.pooling == FieldPooling::Smallest)
                    c.*f.count = std::min(c.*f.count, e.*f.count);
                else if (f.pooling == FieldPooling::Sum)
                    c.*f.count += e.*f.count;
                else
                    c.*f.count = e.*f.count;
                break;
            case FieldKind::Flag:
                c.*f.flag = f.pooling == FieldPooling::All ? c.*f.flag && e.*f.flag : e.*f.flag;
                break;
            }
        }
    }
    for (size_t k = 0; k < EstimateFieldCount; ++k) {
        const EstimateField& f = EstimateFields[k];
        if (f.kind != FieldKind::Real)
            continue;
        if (f.pooling == FieldPooling::SampleMean)
            c.*f.real = sums[k] / samples;
        else if (f.pooling == FieldPooling::SampleError)
            c.*f.real = std::sqrt(sums[k]) / samples;
        else if (f.pooling == FieldPooling::Sum)
            c.*f.real = sums[k];
        if (!std::isfinite(c.*f.real) && (f.pooling == FieldPooling::SampleMean || f.pooling == FieldPooling::SampleError))
            c.*f.real = PooledWithoutOverflow(chains, index, f, samples, c.*f.real);
    }
    // Wolff Starts of different cluster counts a sweep flip different shares
    // of the lattice a sweep by design: their acceptances are not one
    // quantity to compare.
    if (chains.size() >= 2 && !(index == static_cast<int>(SummaryObservable::Acceptance) && ClusterCountsDiffer(chains))) {
        double among = 0.0;
        bool tested = true;
        for (const ChainResult& chain : chains) {
            const ObservableEstimate& e = chain.observables[index];
            const std::optional<double> z2 = SquaredDifference(e.mean, e.error, c.mean, 0.0);
            tested = tested && z2.has_value();
            among += z2.value_or(0.0);
        }
        if (tested) {
            c.driftChiSquare += among;
            c.driftDegrees += chains.size() - 1;
        }
    }
    return c;
}

// Whether some chain's |m| is below where the point calls a chain stuck
// (StuckMagnetisationBelow).
bool SomeChainStuck(const std::vector<ChainResult>& chains, const ModelPoint& point)
{
    const std::optional<double> below = StuckMagnetisationBelow(point);
    if (!below)
        return false;
    for (const ChainResult& chain : chains)
        if (chain.observables[static_cast<int>(SummaryObservable::AbsMagnetisation)].mean < *below)
            return true;
    return false;
}

// Whether the observable's tau is pooled across the Starts
// (MagnetisationFamily).
bool InMagnetisationFamily(SummaryObservable observable)
{
    switch (observable) {
    case SummaryObservable::AbsMagnetisation:
    case SummaryObservable::MagnetisationSquared:
    case SummaryObservable::Susceptibility:
    case SummaryObservable::SusceptibilityFull:
    case SummaryObservable::BinderCumulant: return true;
    case SummaryObservable::Energy:
    case SummaryObservable::SpecificHeat:
    case SummaryObservable::Acceptance:
    case SummaryObservable::Magnetisation: break;
    }
    return false;
}

// The chains with the magnetisation family's taus raised to the Starts'
// sample-weighted mean (each Start's error grown with its tau); outliers[o]
// set where some Start's upper bound on tau falls short of the mean of the
// other Starts' taus.
std::vector<ChainResult> WithPooledTaus(const std::vector<ChainResult>& chains, bool outliers[])
{
    std::vector<ChainResult> pooled = chains;
    for (int o = 0; o < SummaryObservableCount; ++o)
        outliers[o] = false;
    for (int o = 0; o < SummaryObservableCount; ++o) {
        if (chains.size() < 2 || !InMagnetisationFamily(static_cast<SummaryObservable>(o)))
            continue;
        // Among the Starts of one cluster count a sweep: a Wolff Start of 3
        // clusters a sweep decorrelates in fewer sweeps than one of 2, by
        // design, and is no outlier for it (heat-bath and Swendsen-Wang
        // Starts all count 0).
        for (const unsigned long long clusters : ClusterCounts(chains)) {
            double samples = 0.0, weighted = 0.0;
            size_t members = 0;
            bool estimated = true;   // a chain without one is left to the short note
            for (const ChainResult& chain : chains) {
                if (chain.clustersPerSweep != clusters)
                    continue;
                const ObservableEstimate& e = chain.observables[o];
                estimated = estimated && std::isfinite(e.tau) && std::isfinite(e.tauError);
                samples += static_cast<double>(e.count);
                weighted += static_cast<double>(e.count) * e.tau;
                ++members;
            }
            if (members < 2 || !estimated || !(samples > 0.0))
                continue;
            for (size_t k = 0; k < chains.size(); ++k) {
                if (chains[k].clustersPerSweep != clusters)
                    continue;
                const ObservableEstimate& e = chains[k].observables[o];
                const double n = static_cast<double>(e.count);
                const double othersMean = samples > n ? (weighted - n * e.tau) / (samples - n) : e.tau;
                if (e.tau + TauUpperBoundErrors * e.tauError < othersMean)
                    outliers[o] = true;
                RaiseTau(pooled[k].observables[o], weighted / samples);
            }
        }
    }
    return pooled;
}

SummaryNote NoteFor(const ObservableEstimate& e, bool stuck, bool outlier)
{
    if (stuck)
        return SummaryNote::Stuck;
    if (!e.Reliable() || outlier)
        return SummaryNote::Short;
    if (e.driftDegrees > 0 && ChiSquareQ(e.driftChiSquare, static_cast<int>(e.driftDegrees)) < DriftSmallestQ)
        return SummaryNote::Drift;
    return SummaryNote::None;
}

std::optional<double> ExactValue(SummaryObservable observable, const ModelPoint& point)
{
    switch (observable) {
    case SummaryObservable::Energy: return ExactEnergy(point);
    case SummaryObservable::SpecificHeat: return ExactSpecificHeat(point);
    case SummaryObservable::AbsMagnetisation: return ExactAbsMagnetisation(point);
    // m^2 exceeds |m|^2 by the variance of m, of order 1 / N: the lattice's
    // finite size shows in its fifth digit, and no exact value is known.
    case SummaryObservable::MagnetisationSquared:
    case SummaryObservable::Susceptibility:
    case SummaryObservable::Acceptance:
    case SummaryObservable::SusceptibilityFull:
    case SummaryObservable::Magnetisation:
    case SummaryObservable::BinderCumulant: break;
    }
    return std::nullopt;
}

// The variance of the mean of m successive values of a series with variance
// sigma^2 and integrated time tau, its autocorrelation taken as the
// exponential rho^t with that tau, rho = (2 tau - 1) / (2 tau + 1):
// sigma^2 / m (1 + 2 sum over t < m of (1 - t / m) rho^t), which is
// 2 tau sigma^2 / m for m far above tau and sigma^2 for m far below.
double MeanVarianceOf(size_t m, double variance, double tau)
{
    const double count = static_cast<double>(m);
    const double rho = tau > 0.5 ? (2.0 * tau - 1.0) / (2.0 * tau + 1.0) : 0.0;
    const double sum = rho / (1.0 - rho) - rho * (1.0 - std::pow(rho, count)) / (count * (1.0 - rho) * (1.0 - rho));
    return variance / count * (1.0 + 2.0 * sum);
}

double MeanOf(const std::vector<double>& x, size_t begin, size_t end, double (*f)(double))
{
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += f(x[i]);
    return sum / static_cast<double>(end - begin);
}

// The chi-square of one degree of freedom whose Q is q (0 < q <= 1).
double ChiSquareWithQ(double q)
{
    double low = 0.0, high = 1.0;
    while (ChiSquareQ(high, 1) > q)
        high *= 2.0;
    for (int step = 0; step < 200 && high - low > 1e-12 * high; ++step) {
        const double middle = 0.5 * (low + high);
        (ChiSquareQ(middle, 1) > q ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// The transient a start configuration leaves: each even mean (e, |m|, m^2,
// the acceptance) over the first StartSegments[k] of the chain against its
// second half, with errors from the whole chain's variance and tau
// (MeanVarianceOf). The largest squared difference over its error squared,
// as the Q of the whole test (Bonferroni over the segments and the
// observables tried); 1 where none could be made.
double StartTransientQ(const ChainSeries& series, const ChainResult& whole, int sites)
{
    const size_t n = series.energy.size();
    const double spins = static_cast<double>(sites);
    struct Tried { SummaryObservable observable; const std::vector<double>* x; double (*f)(double); };
    static double (*const same)(double) = [](double v) { return v; };
    static double (*const absolute)(double) = [](double v) { return std::fabs(v); };
    static double (*const square)(double) = [](double v) { return v * v; };
    const Tried tried[] = {{SummaryObservable::Energy, &series.energy, same},
                           {SummaryObservable::AbsMagnetisation, &series.magnetisation, absolute},
                           {SummaryObservable::MagnetisationSquared, &series.magnetisation, square},
                           {SummaryObservable::Acceptance, &series.acceptedFlips, same}};
    double largest = 0.0;
    int tests = 0;
    for (const Tried& t : tried) {
        const ObservableEstimate& e = whole.observables[static_cast<int>(t.observable)];
        const double scale = t.observable == SummaryObservable::Acceptance ? 1.0 / spins : 1.0;
        if (!(e.error > 0.0) || !std::isfinite(e.error) || !(e.tau > 0.0) || !std::isfinite(e.tau))
            continue;
        const double variance = e.error * e.error * static_cast<double>(n) / (2.0 * e.tau);
        const double late = scale * MeanOf(*t.x, n / 2, n, t.f);
        const double lateVariance = MeanVarianceOf(n - n / 2, variance, e.tau);
        for (const double fraction : StartSegments) {
            const size_t m = static_cast<size_t>(fraction * static_cast<double>(n));
            if (m < 2)
                continue;
            const double early = scale * MeanOf(*t.x, 0, m, t.f);
            const double z2 = (early - late) * (early - late) / (MeanVarianceOf(m, variance, e.tau) + lateVariance);
            if (std::isfinite(z2))
                largest = std::max(largest, z2);
            ++tests;
        }
    }
    return tests == 0 ? 1.0 : std::min(1.0, tests * ChiSquareQ(largest, 1));
}

ChainResult AnalyseChainOf(const ChainSeries& series, const ModelPoint& point, int sites, LagSums lagSums)
{
    const size_t n = series.energy.size();
    ChainResult result = AnalyseStretch(series, 0, n, point, sites, lagSums);
    if (n < 4)
        return result;
    const ChainResult first = AnalyseStretch(series, 0, n / 2, point, sites, lagSums);
    const ChainResult second = AnalyseStretch(series, n / 2, n, point, sites, lagSums);
    // Every row takes the start's transient into its one degree of
    // freedom: the smaller Q of the halves and of the start, doubled.
    const double startQ = StartTransientQ(series, result, sites);
    for (int index = 0; index < SummaryObservableCount; ++index) {
        const ObservableEstimate& a = first.observables[index];
        const ObservableEstimate& b = second.observables[index];
        if (const std::optional<double> z2 = SquaredDifference(a.mean, a.error, b.mean, b.error)) {
            const double q = std::min(1.0, 2.0 * std::min(ChiSquareQ(*z2, 1), startQ));
            result.observables[index].driftChiSquare =
                q > std::numeric_limits<double>::min() ? ChiSquareWithQ(q) : std::max(*z2, UnderflowChiSquare);
            result.observables[index].driftDegrees = 1;
        }
    }
    return result;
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
    case SummaryObservable::SusceptibilityFull: return "susceptibility_full";
    case SummaryObservable::Magnetisation: return "magnetisation";
    case SummaryObservable::BinderCumulant: return "binder_cumulant";
    }
    return "";
}

const char* SummaryNoteName(SummaryNote note)
{
    switch (note) {
    case SummaryNote::None: return "";
    case SummaryNote::Short: return "short";
    case SummaryNote::Drift: return "drift";
    case SummaryNote::Stuck: return "stuck";
    }
    return "";
}

void ChainSeries::Add(double energyPerSpin, double magnetisationPerSpin, double accepted)
{
    energy.push_back(energyPerSpin);
    magnetisation.push_back(magnetisationPerSpin);
    acceptedFlips.push_back(accepted);
}

void ChainSeries::DropFront(size_t sweeps)
{
    const size_t n = std::min(sweeps, energy.size());
    energy.erase(energy.begin(), energy.begin() + static_cast<std::ptrdiff_t>(n));
    magnetisation.erase(magnetisation.begin(), magnetisation.begin() + static_cast<std::ptrdiff_t>(n));
    acceptedFlips.erase(acceptedFlips.begin(), acceptedFlips.begin() + static_cast<std::ptrdiff_t>(n));
}

void ChainSeries::Clear()
{
    energy.clear();
    magnetisation.clear();
    acceptedFlips.clear();
}

bool ObservableEstimate::Reliable() const
{
    const double tauBound = lengthTau + TauUpperBoundErrors * lengthTauError;
    const double slowBound = SlowModeBound();
    const double n = static_cast<double>(count);
    return windowFound && error > 0.0 && std::isfinite(error) && tau > 0.0 && std::isfinite(tau) &&
           lengthTau > 0.0 && std::isfinite(tauBound) && n >= lengthNeededInTau * tauBound &&
           slowestWindowFound && std::isfinite(slowBound) && n >= SlowModeLengthInTau * slowBound;
}

double ObservableEstimate::SlowModeBound() const
{
    const double bound = slowestTau + TauUpperBoundErrors * slowestTauError;
    return bound < expectedSlowestTau ? expectedSlowestTau : bound;
}

double LengthNeededInTau(SummaryObservable observable)
{
    switch (observable) {
    case SummaryObservable::SpecificHeat:
    case SummaryObservable::Susceptibility:
    case SummaryObservable::BinderCumulant: return DerivedReliableLengthInTau;
    case SummaryObservable::Energy:
    case SummaryObservable::AbsMagnetisation:
    case SummaryObservable::MagnetisationSquared:
    case SummaryObservable::Acceptance:
    case SummaryObservable::SusceptibilityFull:
    case SummaryObservable::Magnetisation: break;
    }
    return ReliableLengthInTau;
}

bool SummaryHasRow(SummaryObservable observable, const ModelPoint& point)
{
    return observable != SummaryObservable::Magnetisation || point.field != 0.0;
}

ChainResult AnalyseChain(const ChainSeries& series, const ModelPoint& point, LagSums lagSums)
{
    return AnalyseChainOf(series, point, point.Sites(), lagSums);
}

ChainResult AnalyseChain(const ChainSeries& series, double temperature, int sites, LagSums lagSums)
{
    return AnalyseChainOf(series, WindowModelAt(temperature), sites, lagSums);
}

std::vector<SummaryRow> CombineChains(const std::vector<ChainResult>& chains, const ModelPoint& point)
{
    const bool stuck = SomeChainStuck(chains, point);
    const double expectedSlowestTau = SlowestTauFloor(point);
    bool outliers[SummaryObservableCount];
    const std::vector<ChainResult> pooled = WithPooledTaus(chains, outliers);
    std::vector<SummaryRow> rows;
    for (int index = 0; index < SummaryObservableCount; ++index) {
        const auto observable = static_cast<SummaryObservable>(index);
        if (!SummaryHasRow(observable, point))
            continue;
        SummaryRow row{observable, Combine(pooled, index), ExactValue(observable, point)};
        if (observable == SummaryObservable::BinderCumulant)
            row.estimate.mean = PooledBinderCumulant(chains);
        row.estimate.expectedSlowestTau = expectedSlowestTau;
        row.tauOutlier = outliers[index];
        row.note = NoteFor(row.estimate, stuck, outliers[index]);
        rows.push_back(row);
    }
    return rows;
}

std::vector<SummaryRow> CombineChains(const std::vector<ChainResult>& chains, double temperature)
{
    return CombineChains(chains, WindowModelAt(temperature));
}

std::vector<SummaryRow> SummariseRun(const std::vector<ChainSeries>& chains, const ModelPoint& point)
{
    std::vector<ChainResult> results;
    results.reserve(chains.size());
    for (const ChainSeries& chain : chains)
        results.push_back(AnalyseChain(chain, point));
    return CombineChains(results, point);
}

std::vector<SummaryRow> SummariseRun(const std::vector<ChainSeries>& chains, double temperature, int sites)
{
    std::vector<ChainResult> results;
    results.reserve(chains.size());
    for (const ChainSeries& chain : chains)
        results.push_back(AnalyseChain(chain, temperature, sites));
    return CombineChains(results, temperature);
}
