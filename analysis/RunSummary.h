#pragma once
// The statistics of a run: means, errors and autocorrelation times of the
// observables, each Start's series analysed as its own chain and the chains
// then combined.
//
// Energy, |m|, m^2 and the acceptance: mean and error from the integrated
// autocorrelation time (Autocorrelation.h).
//
// Specific heat N (<e^2> - <e>^2) / T^2 and susceptibility
// N (<m^2> - <|m|>^2) / T: the error by the blocked jackknife (Jackknife.h)
// on the centred series, with blocks at least BlockLengthInTau times the
// longer of the autocorrelation times of the series and of its squared
// fluctuation (x - <x>)^2, whose tau is that of the estimator and is the
// one reported. Adjacent blocks that long have means correlated by about
// tau / (2 B) = 5 % at most, which leaves the jackknife error at most about
// 5 % low. The value is the variance over the chain plus the squared error
// of the chain's mean, by which that variance is low on average (2 tau
// sigma^2 / n): the correction that lets many short chains add up, and one
// that needs no blocks much longer than tau, unlike the jackknife's own.
//
// Chains are pooled: the combined mean is the mean over all samples of all
// chains, sum n_k x_k / sum n_k, with error sqrt(sum (n_k e_k)^2) / sum n_k
// from the chains' own errors e_k (independent chains); tau is the
// n-weighted mean of the chains' taus, with its error combined the same way.
// Every Start of a run has the same length and the same dynamics, so equal
// weights are the right ones; weights from the chains' estimated errors
// would only add their noise and, since an error estimate grows with the
// value it belongs to (most of all for variances such as the specific
// heat), pull the combination low.
//
// Storage: the caller keeps one Start's series at a time (AnalyseChain,
// then clear), and only the small ChainResult of each Start.

#include "Autocorrelation.h"

#include <cstddef>
#include <optional>
#include <vector>

enum class SummaryObservable {
    Energy,                 // per spin
    AbsMagnetisation,       // |m|, per spin
    MagnetisationSquared,   // m^2
    SpecificHeat,           // per spin
    Susceptibility,         // per spin
    Acceptance,             // accepted flips per attempt
};
constexpr int SummaryObservableCount = 6;
// "energy", "abs_magnetisation", "magnetisation_squared", "specific_heat",
// "susceptibility", "acceptance".
const char* SummaryObservableName(SummaryObservable observable);

constexpr double BlockLengthInTau = 10.0;
constexpr int MinimumBlocks = 10;     // fewer blocks than this make the jackknife error itself too uncertain
constexpr int MaximumBlocks = 100;    // more blocks gain little: the error's own error is already 7 %
// A derived quantity needs MinimumBlocks blocks of BlockLengthInTau tau.
constexpr double DerivedReliableLengthInTau = MinimumBlocks * BlockLengthInTau;

// One Start's measurements after its discarded sweeps, one entry per sweep.
// Contract: the three of the same length.
struct ChainSeries {
    std::vector<double> energy;          // E / (J N)
    std::vector<double> magnetisation;   // sum of s / N, signed
    std::vector<double> acceptedFlips;   // flips accepted in that sweep

    void Add(double energyPerSpin, double magnetisationPerSpin, double accepted);
    void Clear();                        // keeps the storage for the next Start
};

// One observable's numbers, from one chain or from several combined.
struct ObservableEstimate {
    double mean = 0.0;
    double error = 0.0;
    double tau = 0.5;          // sweeps
    double tauError = 0.0;
    size_t count = 0;          // samples per chain; the shortest chain's when combined
    size_t chains = 1;
    // Whether the run was long enough: every chain found its window, and
    // count >= lengthNeededInTau * lengthTau, lengthTau being tau for the
    // means and, for the derived quantities, the tau that set the blocks.
    bool windowFound = true;
    double lengthTau = 0.5;
    double lengthNeededInTau = ReliableLengthInTau;

    bool Reliable() const;
};

struct ChainResult {
    ObservableEstimate observables[SummaryObservableCount];   // by SummaryObservable
};

// sites: N, the number of spins, which is also the attempts per sweep.
// Contract: temperature > 0, sites > 0, at least one sweep in the series.
// Fewer than two sweeps give NaN errors and taus.
ChainResult AnalyseChain(const ChainSeries& series, double temperature, int sites);

struct SummaryRow {
    SummaryObservable observable;
    ObservableEstimate estimate;
    // The exact value for the program's 250 x 250 torus (TorusSolution.h):
    // energy and specific heat at every T; |m| (Yang's value) below Tc where
    // the lattice's finite size cannot show in it; none otherwise.
    std::optional<double> exact;
};

// The rows in SummaryObservable order. Contract: at least one chain,
// temperature as given to AnalyseChain.
std::vector<SummaryRow> CombineChains(const std::vector<ChainResult>& chains, double temperature);

// AnalyseChain of each, then CombineChains; for callers that hold every
// series anyway (tests, short runs).
std::vector<SummaryRow> SummariseRun(const std::vector<ChainSeries>& chains, double temperature, int sites);
