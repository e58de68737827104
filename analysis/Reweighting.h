#pragma once
// Single-histogram reweighting (A. M. Ferrenberg and R. H. Swendsen, Phys.
// Rev. Lett. 61 (1988) 2635): one chain's series sampled at T estimates the
// means at a nearby T', each sample weighted by
//   w_i = exp(-(1 / T' - 1 / T) N e_i),
// e_i the energy per spin of sweep i (J = k_B = 1), so that
// <x>' = sum w_i x_i / sum w_i. At zero field this is exact for any T' as
// the series grows; in practice only where the run's energy histogram
// covers the energies that matter at T', which the effective sample size
// tells: (sum w)^2 / sum w^2, n for T' = T, falling off as T' leaves the
// sampled range.
//
// At T' the estimates are the summary's quantities (RunSummary.h): <e>,
// C = N (<e^2>' - <e>'^2) / T'^2, <|m|>, chi = N (<m^2>' - <|m|>'^2) / T'
// and U = 1 - <m^4>' / (3 <m^2>'^2). Each is a function of weighted means,
// and its value and error come from a jackknife over blocks of consecutive
// sweeps (Jackknife.h: bias-corrected value), the blocks to be much longer
// than the chain's slowest tau (ReweightBlocksFor), so that the blocks'
// weighted means are close to independent.
//
// The weights are taken relative to the largest exponent, so no T'
// overflows them; e and |m| are centred on their plain means before their
// squares are weighted, so the variances lose no digits to cancellation.

#include <cstddef>
#include <vector>

constexpr double FarEffectiveFraction = 0.1;   // an effective sample size below this share of n: T' is too far
constexpr double ReweightBlockLengthInTau = 50.0;
constexpr int FewestReweightBlocks = 2;
constexpr int MostReweightBlocks = 64;

struct ReweightedValue {
    double value = 0.0;   // jackknife bias-corrected
    double error = 0.0;
};

struct ReweightedPoint {
    double temperature = 0.0;   // T'
    ReweightedValue energy;               // <e>, per spin
    ReweightedValue specificHeat;         // per spin
    ReweightedValue absMagnetisation;     // <|m|>
    ReweightedValue susceptibility;       // N (<m^2> - <|m|>^2) / T', per spin
    ReweightedValue binderCumulant;       // U
    double effectiveSamples = 0.0;        // (sum w)^2 / sum w^2, of the n sweeps
    int blocks = 0;                       // of the jackknife
    // The effective sample size is below FarEffectiveFraction of the
    // series: the run's energies do not cover T', and neither the values
    // nor their errors can be trusted.
    bool far = false;
};

// Blocks of about ReweightBlockLengthInTau slowestTau sweeps each:
// n / (ReweightBlockLengthInTau slowestTau), at least FewestReweightBlocks
// and at most MostReweightBlocks (nor more than n). Contract: n >= 2,
// slowestTau > 0 (a NaN or infinite one gives the fewest).
int ReweightBlocksFor(size_t n, double slowestTau);

// The estimates at toTemperature from the series sampled at fromTemperature
// on N = sites spins: energy per spin and signed magnetisation per spin,
// one entry per sweep. Contract: the two of the same length n,
// 2 <= blocks <= n, sites > 0, both temperatures finite and > 0. Where
// <m^2>' is 0, U is 0 (as in the summary).
ReweightedPoint Reweight(const std::vector<double>& energy, const std::vector<double>& magnetisation, int sites,
                         double fromTemperature, double toTemperature, int blocks);

// Reweight at from, from + step, ... up to to (inclusive, allowing for
// rounding: the count is round((to - from) / step) + 1). Contract: as
// Reweight for each, step > 0, from <= to.
std::vector<ReweightedPoint> ReweightRange(const std::vector<double>& energy,
                                           const std::vector<double>& magnetisation, int sites,
                                           double fromTemperature, double from, double to, double step,
                                           int blocks);
