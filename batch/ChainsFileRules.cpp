/*
 * Judges whether one Start's analysis holds numbers that its ensemble's settings allow.
 * StartAnalysisFault checks the discard, then the cluster count, then the rows field by field as
 * the EstimateFields table lists them, and last the reweighted grid. The first fault found ends
 * the check and comes back as words; an empty string means none was found. The order matters: the
 * sweeps kept are the sweeps less the discarded ones, so the discard is settled before anything is
 * measured against them.
 */
#include "ChainsFileRules.h"

#include "EquilibrationCut.h"
#include "EstimateFields.h"
#include "RunSettings.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double LargestEnergyWithoutField = 2.0;   // per spin, |e|: every bond at -1 or +1
// Serves the grid checks too: as a relative slack for the effective samples, as an absolute one
// for |m|.
constexpr double EnergyRounding = 1e-12;            // the relative slack that rounding of e = ... - H m may take
constexpr size_t FewestSweepsForAnError = 2;
constexpr size_t FewestSweepsForDrift = 4;          // each half analysed on its own needs two

struct Range {
    double lowest, highest;
};

// As a bound this limits nothing: non-finite means are refused before the range is looked at.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Where a Start's mean of the observable can be at the ensemble's point.
Range MeanRange(SummaryObservable observable, const EnsembleSettings& s)
{
    switch (observable) {
    case SummaryObservable::Energy: {
        // The field counts by its size, so -0.5 and 0.5 both give 2.5, widened by the rounding
        // slack to 2.5 * (1 + 1e-12).
        const double largest = (LargestEnergyWithoutField + std::fabs(s.field)) * (1.0 + EnergyRounding);
        return {-largest, largest};
    }
    case SummaryObservable::AbsMagnetisation:
    case SummaryObservable::MagnetisationSquared: return {0.0, 1.0};
    case SummaryObservable::Magnetisation: return {-1.0, 1.0};
    // Only the heat-bath rule caps the acceptance at 1; for the others the lower bound is all that
    // is held.
    case SummaryObservable::Acceptance: return {0.0, s.update == UpdateRule::HeatBath ? 1.0 : Infinity};
    case SummaryObservable::SusceptibilityFull: return {0.0, Infinity};
    // These three have no bounds here and take the unlimited range below; FieldFault still refuses
    // them when not finite.
    case SummaryObservable::SpecificHeat:
    case SummaryObservable::Susceptibility:
    case SummaryObservable::BinderCumulant: break;
    }
    return {-Infinity, Infinity};
}

std::string Number(double value)
{
    // NaN and the infinities are spelled out here, so that ShortestDecimal is handed finite values
    // only.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return ShortestDecimal(value);
}

// Bit for bit, but any NaN is any NaN.
bool SameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Comparing the bytes tells 0.0 from -0.0, which == would take as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameField(const ObservableEstimate& a, const ObservableEstimate& b, const EstimateField& f)
{
    // The kind says which of the field's member pointers to follow; each kind reads its own and
    // leaves the other two alone.
    switch (f.kind) {
    case FieldKind::Real: return SameNumber(a.*f.real, b.*f.real);
    case FieldKind::Count: return a.*f.count == b.*f.count;
    case FieldKind::Flag: return a.*f.flag == b.*f.flag;
    }
    return false;
}

// The fault of field f of a row of a Start that kept `kept` sweeps, or "".
std::string FieldFault(const ObservableEstimate& e, const EstimateField& f, SummaryObservable observable,
                       const EnsembleSettings& settings, size_t kept)
{
    const std::string name = std::string(SummaryObservableName(observable)) + "'s " + f.name;
    switch (f.rule) {
    case FieldRule::Mean: {
        const double x = e.*f.real;
        const Range range = MeanRange(observable, settings);
        // Has to come before the range test: NaN compares false with both bounds and would pass
        // it.
        if (!std::isfinite(x))
            return name + " is " + Number(x) + ", not a number";
        if (x < range.lowest || x > range.highest)
            return name + " " + Number(x) + " is beyond where it can be (" + Number(range.lowest) + " ... " +
                   Number(range.highest) + ")";
        return "";
    }
    case FieldRule::Spread: {
        const double x = e.*f.real;
        // A single sweep must give NaN, so this case returns before the finite test, which would
        // refuse that very value.
        if (kept < FewestSweepsForAnError)
            return std::isnan(x) ? "" : name + " is " + Number(x) + " from a single sweep, which has none";
        if (!std::isfinite(x) || x < 0.0)
            return name + " is " + Number(x) + ", not a number at least 0";
        return "";
    }
    case FieldRule::Samples:
        return e.*f.count == kept ? ""
                                  : name + " is " + std::to_string(e.*f.count) + ", not the " +
                                        std::to_string(kept) + " sweeps it kept";
    case FieldRule::One:
        return e.*f.count == 1 ? "" : name + " is " + std::to_string(e.*f.count) + ", not 1 for a single Start";
    case FieldRule::Either:
        // From two sweeps on the flag may be true or false; with fewer it must be false.
        return kept >= FewestSweepsForAnError || !(e.*f.flag) ? "" : name + " is set from a single sweep";
    case FieldRule::ChiSquare: {
        const double x = e.*f.real;
        if (!std::isfinite(x) || x < 0.0)
            return name + " is " + Number(x) + ", not a number at least 0";
        // The degrees are read from the same row, whatever their place in the table; whether they
        // are allowed themselves is the Degrees rule's concern.
        if (e.driftDegrees == 0 && x != 0.0)
            return name + " is " + Number(x) + " without a degree of freedom";
        return "";
    }
    case FieldRule::Degrees: {
        // Three sweeps kept allow 0 degrees, four allow 1; 0 is accepted at any length.
        const size_t most = kept < FewestSweepsForDrift ? 0 : 1;
        return e.*f.count <= most ? ""
                                  : name + " is " + std::to_string(e.*f.count) + ", more than the " +
                                        std::to_string(most) + " of a single Start of " + std::to_string(kept) +
                                        " sweeps";
    }
    case FieldRule::Needed: {
        // The value depends on the observable alone, not on the samples, so it is compared to the
        // bit and without slack.
        const double needed = LengthNeededInTau(observable);
        return SameNumber(e.*f.real, needed) ? "" : name + " is " + Number(e.*f.real) + ", not " + Number(needed);
    }
    }
    return "";
}
}  // namespace

namespace {
// The reweighted grid, if the Start has one, as Reweight makes it from
// kept sweeps: temperatures finite, above 0 and ascending; the jackknife's
// blocks FewestReweightBlocks ... MostReweightBlocks (and no more than the
// sweeps); the effective samples in 1 ... kept (to rounding), far exactly
// where they are below FarEffectiveFraction of kept; values finite, errors
// finite and not negative, |m| in 0 ... 1.
std::string GridFault(const ChainResult& chain, const EnsembleSettings& settings, size_t kept)
{
    // Having no grid is no fault; whether the other Starts have one is not looked at here.
    if (chain.reweighted.empty())
        return "";
    if (settings.field != 0)
        return "it has a reweighted grid, which a run in a field never makes";
    const double n = static_cast<double>(kept);
    for (size_t k = 0; k < chain.reweighted.size(); ++k) {
        const ReweightedPoint& p = chain.reweighted[k];
        const std::string at = "its grid's point " + std::to_string(k + 1) + " ";
        // The first point has no predecessor, hence the test of k. Equal neighbours are refused as
        // well as descending ones.
        if (!std::isfinite(p.temperature) || !(p.temperature > 0) ||
            (k > 0 && !(p.temperature > chain.reweighted[k - 1].temperature)))
            return at + "is at temperature " + Number(p.temperature) + ", not above 0 and the point before";
        if (p.blocks < FewestReweightBlocks || p.blocks > MostReweightBlocks || static_cast<size_t>(p.blocks) > kept)
            return at + "has " + std::to_string(p.blocks) + " blocks, which its " + std::to_string(kept) +
                   " sweeps cannot give";
        // Written as a negated range so that NaN, for which both comparisons are false, is
        // refused.
        if (!(p.effectiveSamples >= 1.0 - EnergyRounding && p.effectiveSamples <= n * (1.0 + EnergyRounding)))
            return at + "has " + Number(p.effectiveSamples) + " effective samples of its " + std::to_string(kept);
        // The flag must match both ways. With 900 sweeps kept and a fraction of a tenth, 89
        // effective samples must be marked far and 91 must not.
        if (p.far != (p.effectiveSamples < FarEffectiveFraction * n))
            return at + (p.far ? "is far, with " : "is not far, with ") + Number(p.effectiveSamples) +
                   " effective samples of its " + std::to_string(kept);
        for (const ReweightedValue* v : {&p.energy, &p.specificHeat, &p.absMagnetisation, &p.susceptibility,
                                         &p.binderCumulant})
            if (!std::isfinite(v->value) || !std::isfinite(v->error) || v->error < 0)
                return at + "has a value " + Number(v->value) + " or error " + Number(v->error) +
                       " that no run can give";
        // NaN cannot get this far, since the loop above has refused it; these comparisons alone
        // would let it through.
        if (p.absMagnetisation.value < -EnergyRounding || p.absMagnetisation.value > 1.0 + EnergyRounding)
            return at + "has |m| " + Number(p.absMagnetisation.value) + ", outside 0 ... 1";
    }
    return "";
}
}  // namespace

// The settings must be in range already: sweeps and discard are cast to unsigned, and a discard of
// all the sweeps or more would leave kept at 0 or wrap it round.
std::string StartAnalysisFault(const ChainResult& chain, const EnsembleSettings& settings)
{
    const size_t sweeps = static_cast<size_t>(settings.sweeps);
    if (!settings.discardAuto && chain.discarded != static_cast<size_t>(settings.discard))
        return "it discarded " + std::to_string(chain.discarded) + " sweeps, not the " +
               std::to_string(settings.discard) + " its first line names";
    // With an automatic cut settings.discard is 0 and says nothing of this Start, so only the
    // largest possible cut can be held against it.
    if (settings.discardAuto && chain.discarded > LargestEquilibrationCut(sweeps))
        return "it discarded " + std::to_string(chain.discarded) + " of its " + std::to_string(sweeps) +
               " sweeps, more than its own cut can (" + std::to_string(LargestEquilibrationCut(sweeps)) + ")";
    // A Wolff sweep flips at least one cluster, no more than the lattice
    // has sites; the other rules count none.
    const bool wolff = settings.update == UpdateRule::Wolff;
    // The cast comes before the product, which is then formed in 64 bits: a side of 250 gives
    // 62500, and a side of 65536 would already overflow an int.
    const unsigned long long sites = static_cast<unsigned long long>(settings.side) * settings.side;
    if (wolff ? chain.clustersPerSweep < 1 || chain.clustersPerSweep > sites : chain.clustersPerSweep != 0)
        return "it counts " + std::to_string(chain.clustersPerSweep) + " clusters a sweep, which its update rule cannot";
    // With 1000 sweeps and 100 discarded this is 900, the count every row must show.
    const size_t kept = sweeps - chain.discarded;
    const ModelPoint point = settings.Model();
    // A default row is what an observable without a row must equal, its NaN fields matching
    // through SameNumber.
    const ObservableEstimate unanalysed;
    // The first observable that has a row becomes the reference for the fields shared by rows. The
    // message below calls it the energy's, so the energy has to come first.
    const ObservableEstimate* firstRow = nullptr;
    for (int o = 0; o < SummaryObservableCount; ++o) {
        const auto observable = static_cast<SummaryObservable>(o);
        const ObservableEstimate& e = chain.observables[o];
        if (!SummaryHasRow(observable, point)) {
            for (const EstimateField& f : EstimateFields)
                if (!SameField(e, unanalysed, f))
                    return std::string("its ") + SummaryObservableName(observable) + " has numbers (" + f.name +
                           "), though there is no such row at zero field";
            continue;
        }
        for (const EstimateField& f : EstimateFields) {
            const std::string fault = FieldFault(e, f, observable, settings, kept);
            if (!fault.empty())
                return "its " + fault;
            // Shared fields must agree to the bit, with NaN equal to NaN, so a Start of a single
            // sweep passes too.
            if (f.sharedByRows && firstRow && !SameField(e, *firstRow, f))
                return std::string("its ") + SummaryObservableName(observable) + "'s " + f.name +
                       " is not the energy's, a number of the whole Start";
        }
        if (!firstRow)
            firstRow = &e;
    }
    return GridFault(chain, settings, kept);
}
