#pragma once
// The fields of an ObservableEstimate that one Start's analysis hands on,
// listed once: their order in the text line (ChainResultText.h), how each
// is read back, how each pools over the chains (CombineChains) and what a
// single Start can hold in it (the chains file's reader). A new field is
// one line of EstimateFields.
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

// What a single Start's analysis (AnalyseChain) can hold in a field, the
// rule a chains file's Starts are held to; n is the Start's count.
enum class FieldRule {
    Mean,        // a finite number, in the observable's range
    Spread,      // an error or a tau: finite and not negative, NaN exactly where n < 2
    Samples,     // the sweeps the Start kept
    One,         // 1: the Start is one chain
    Either,      // a flag, false where n < 2
    ChiSquare,   // finite, not negative, 0 without degrees of freedom
    Degrees,     // 0 or 1: the halves compared, or not
    Needed,      // the observable's LengthNeededInTau
};

// Exactly one of the three member pointers is set, the one kind names.
// sharedByRows: a number of the chain, not of the observable, and so the
// same in every row a Start has.
struct EstimateField {
    const char* name;
    FieldKind kind;
    FieldPooling pooling;
    FieldRule rule;
    bool sharedByRows;
    double ObservableEstimate::*real;
    size_t ObservableEstimate::*count;
    bool ObservableEstimate::*flag;
};

constexpr EstimateField RealField(const char* name, double ObservableEstimate::*member, FieldPooling pooling,
                                  FieldRule rule, bool sharedByRows = false)
{
    return {name, FieldKind::Real, pooling, rule, sharedByRows, member, nullptr, nullptr};
}

constexpr EstimateField CountField(const char* name, size_t ObservableEstimate::*member, FieldPooling pooling,
                                   FieldRule rule)
{
    return {name, FieldKind::Count, pooling, rule, false, nullptr, member, nullptr};
}

constexpr EstimateField FlagField(const char* name, bool ObservableEstimate::*member, FieldPooling pooling,
                                  bool sharedByRows = false)
{
    return {name, FieldKind::Flag, pooling, FieldRule::Either, sharedByRows, nullptr, nullptr, member};
}

// In the order of the text line. The drift test's fields also take, once
// pooled, the chains' means compared among themselves (CombineChains).
inline constexpr EstimateField EstimateFields[] = {
    RealField("mean", &ObservableEstimate::mean, FieldPooling::SampleMean, FieldRule::Mean),
    RealField("error", &ObservableEstimate::error, FieldPooling::SampleError, FieldRule::Spread),
    RealField("tau", &ObservableEstimate::tau, FieldPooling::SampleMean, FieldRule::Spread),
    RealField("tauError", &ObservableEstimate::tauError, FieldPooling::SampleError, FieldRule::Spread),
    CountField("count", &ObservableEstimate::count, FieldPooling::Smallest, FieldRule::Samples),
    CountField("chains", &ObservableEstimate::chains, FieldPooling::Sum, FieldRule::One),
    FlagField("windowFound", &ObservableEstimate::windowFound, FieldPooling::All),
    RealField("lengthTau", &ObservableEstimate::lengthTau, FieldPooling::SampleMean, FieldRule::Spread),
    RealField("lengthNeededInTau", &ObservableEstimate::lengthNeededInTau, FieldPooling::Same, FieldRule::Needed),
    RealField("lengthTauError", &ObservableEstimate::lengthTauError, FieldPooling::SampleError, FieldRule::Spread),
    RealField("driftChiSquare", &ObservableEstimate::driftChiSquare, FieldPooling::Sum, FieldRule::ChiSquare),
    CountField("driftDegrees", &ObservableEstimate::driftDegrees, FieldPooling::Sum, FieldRule::Degrees),
    RealField("slowestTau", &ObservableEstimate::slowestTau, FieldPooling::SampleMean, FieldRule::Spread, true),
    RealField("slowestTauError", &ObservableEstimate::slowestTauError, FieldPooling::SampleError, FieldRule::Spread,
              true),
    FlagField("slowestWindowFound", &ObservableEstimate::slowestWindowFound, FieldPooling::All, true),
};
constexpr size_t EstimateFieldCount = sizeof EstimateFields / sizeof EstimateFields[0];

// Each field's one member pointer matches its kind, and its pooling and
// rule are ones that the kind can have: means and errors of numbers, least
// of counts, all of flags.
constexpr bool WellFormed(const EstimateField& f)
{
    const int pointers = (f.real != nullptr) + (f.count != nullptr) + (f.flag != nullptr);
    if (pointers != 1)
        return false;
    switch (f.kind) {
    case FieldKind::Real:
        return f.real != nullptr &&
               (f.pooling == FieldPooling::SampleMean || f.pooling == FieldPooling::SampleError ||
                f.pooling == FieldPooling::Sum || f.pooling == FieldPooling::Same) &&
               (f.rule == FieldRule::Mean || f.rule == FieldRule::Spread || f.rule == FieldRule::ChiSquare ||
                f.rule == FieldRule::Needed);
    case FieldKind::Count:
        return f.count != nullptr &&
               (f.pooling == FieldPooling::Smallest || f.pooling == FieldPooling::Sum ||
                f.pooling == FieldPooling::Same) &&
               (f.rule == FieldRule::Samples || f.rule == FieldRule::One || f.rule == FieldRule::Degrees);
    case FieldKind::Flag:
        return f.flag != nullptr && (f.pooling == FieldPooling::All || f.pooling == FieldPooling::Same) &&
               f.rule == FieldRule::Either;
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
