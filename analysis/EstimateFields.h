#pragma once
// The fields of an ObservableEstimate that one Start's analysis hands on,
// listed once: their order in the text line (ChainResultText.h), how each
// is read back, and how each pools over the chains (CombineChains). A new
// field is one line of EstimateFields.
//
// expectedSlowestTau is not among them: it is no number of a chain but a
// fact of the model, set by CombineChains.

#include "RunSummary.h"

#include <cstddef>

// How a field is written: a double in C99 hexadecimal floating point, a
// count in decimal, a flag as 0 or 1.
enum class FieldKind { Real, Count, Flag };

// How the chains' values of a field make the pooled one, n_k being chain
// k's count (its samples).
enum class FieldPooling {
    SampleMean,    // sum n_k x_k / sum n_k
    SampleError,   // sqrt(sum (n_k x_k)^2) / sum n_k: the error of that mean, the chains independent
    Smallest,      // the least of the chains'
    Sum,           // the chains' added up
    All,           // true where every chain's is
    Same,          // alike in every chain (by construction): the last chain's
};

// Exactly one of the three member pointers is set, the one kind names.
struct EstimateField {
    const char* name;
    FieldKind kind;
    FieldPooling pooling;
    double ObservableEstimate::*real;
    size_t ObservableEstimate::*count;
    bool ObservableEstimate::*flag;
};

constexpr EstimateField RealField(const char* name, double ObservableEstimate::*member, FieldPooling pooling)
{
    return {name, FieldKind::Real, pooling, member, nullptr, nullptr};
}

constexpr EstimateField CountField(const char* name, size_t ObservableEstimate::*member, FieldPooling pooling)
{
    return {name, FieldKind::Count, pooling, nullptr, member, nullptr};
}

constexpr EstimateField FlagField(const char* name, bool ObservableEstimate::*member, FieldPooling pooling)
{
    return {name, FieldKind::Flag, pooling, nullptr, nullptr, member};
}

// In the order of the text line. The drift test's fields also take, once
// pooled, the chains' means compared among themselves (CombineChains).
inline constexpr EstimateField EstimateFields[] = {
    RealField("mean", &ObservableEstimate::mean, FieldPooling::SampleMean),
    RealField("error", &ObservableEstimate::error, FieldPooling::SampleError),
    RealField("tau", &ObservableEstimate::tau, FieldPooling::SampleMean),
    RealField("tauError", &ObservableEstimate::tauError, FieldPooling::SampleError),
    CountField("count", &ObservableEstimate::count, FieldPooling::Smallest),
    CountField("chains", &ObservableEstimate::chains, FieldPooling::Sum),
    FlagField("windowFound", &ObservableEstimate::windowFound, FieldPooling::All),
    RealField("lengthTau", &ObservableEstimate::lengthTau, FieldPooling::SampleMean),
    RealField("lengthNeededInTau", &ObservableEstimate::lengthNeededInTau, FieldPooling::Same),
    RealField("lengthTauError", &ObservableEstimate::lengthTauError, FieldPooling::SampleError),
    RealField("driftChiSquare", &ObservableEstimate::driftChiSquare, FieldPooling::Sum),
    CountField("driftDegrees", &ObservableEstimate::driftDegrees, FieldPooling::Sum),
    RealField("slowestTau", &ObservableEstimate::slowestTau, FieldPooling::SampleMean),
    RealField("slowestTauError", &ObservableEstimate::slowestTauError, FieldPooling::SampleError),
    FlagField("slowestWindowFound", &ObservableEstimate::slowestWindowFound, FieldPooling::All),
};
constexpr size_t EstimateFieldCount = sizeof EstimateFields / sizeof EstimateFields[0];

// Each field's one member pointer matches its kind, and its pooling is one
// that the kind can have: means and errors of numbers, least of counts,
// all of flags.
constexpr bool WellFormed(const EstimateField& f)
{
    const int pointers = (f.real != nullptr) + (f.count != nullptr) + (f.flag != nullptr);
    if (pointers != 1)
        return false;
    switch (f.kind) {
    case FieldKind::Real:
        return f.real != nullptr && (f.pooling == FieldPooling::SampleMean || f.pooling == FieldPooling::SampleError ||
                                     f.pooling == FieldPooling::Sum || f.pooling == FieldPooling::Same);
    case FieldKind::Count:
        return f.count != nullptr && (f.pooling == FieldPooling::Smallest || f.pooling == FieldPooling::Sum ||
                                      f.pooling == FieldPooling::Same);
    case FieldKind::Flag:
        return f.flag != nullptr && (f.pooling == FieldPooling::All || f.pooling == FieldPooling::Same);
    }
    return false;
}

constexpr bool AllWellFormed()
{
    for (const EstimateField& f : EstimateFields)
        if (!WellFormed(f))
            return false;
    return true;
}
static_assert(AllWellFormed(), "every field of EstimateFields has its kind's pointer and a pooling it can have");
