#pragma once
// The reweighted estimates of a run's Starts (ChainResult::reweighted),
// pooled over the Starts and as ising-batch prints them.
//
// Pooling: every Start has the same length, so, as the summary pools its
// means, each grid temperature's value is the plain mean of the Starts'
// values (each a jackknife's bias-corrected one) and its error
// sqrt(sum e_k^2) / K from the Starts' own jackknife errors e_k, the K
// Starts independent. The effective samples add up; a temperature is far
// where they are below FarEffectiveFraction of all the Starts' samples.

#include "ModelFacts.h"
#include "RunSummary.h"

#include <string>
#include <vector>

// The reweighted observables in the order of the table's rows.
enum class ReweightedObservable { Energy, SpecificHeat, AbsMagnetisation, Susceptibility, BinderCumulant };
constexpr int ReweightedObservableCount = 5;

// "energy", "specific_heat", "abs_magnetisation", "susceptibility", "binder_cumulant".
const char* ReweightedObservableName(ReweightedObservable observable);

// One of a point's values, by its place in the table.
const ReweightedValue& ValueOf(const ReweightedPoint& point, ReweightedObservable observable);

struct PooledReweight {
    double temperature = 0.0;
    ReweightedValue values[ReweightedObservableCount];   // by ReweightedObservable
    double effectiveSamples = 0.0;                       // summed over the Starts
    bool far = false;
};

// Whether every chain has the same grid of temperatures (bit for bit), and
// at least one point in it.
bool SameGrid(const std::vector<ChainResult>& chains);

// Contract: at least one chain, SameGrid.
std::vector<PooledReweight> PoolReweighted(const std::vector<ChainResult>& chains);

// Header "temperature,observable,mean,error,exact,effective_samples,note",
// then for each temperature one line per observable, each ending in '\n':
// temperature as the shortest decimal that reads back, mean and exact with
// 10 significant digits, error with 3, effective samples with 1 decimal,
// exact the torus's energy and specific heat at the point's side (and |m|
// where ModelFacts has it), note "far" or empty. Contract: as
// PoolReweighted; point the run's (its temperature is replaced by each of
// the grid's for the exact values).
std::string FormatReweightCsv(const std::vector<ChainResult>& chains, const ModelPoint& point);
