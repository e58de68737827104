#pragma once
// The statistics of a run: means, errors and autocorrelation times of the
// observables, each Start's series analysed as its own chain and the chains
// then combined.
//
// Energy, |m|, m^2 and the acceptance: mean and error from the integrated
// autocorrelation time (Autocorrelation.h).
//
// Specific heat N (<e^2> - <e>^2) / T^2 and susceptibility
// N (<m^2> - <|m|>^2) / T: computed from the squared fluctuation
// d^2 = (x - <x>)^2 of the series, whose tau is that of the estimator and is
// the one reported; the error is that of the mean of d^2 from that tau (to
// first order the estimator's whole fluctuation, as d's own mean is 0). A
// blocked jackknife gave errors 15 % low near Tc: blocks of ten times the
// series' tau are not long against the slow mode. The value is the
// variance over the chain plus the squared error of the chain's mean, by
// which that variance is low on average (2 tau sigma^2 / n): the correction
// that lets many short chains add up. A variance's error is itself less
// certain than a mean's, so the derived quantities need
// DerivedReliableLengthInTau tau of sweeps, the longer of the two taus.
// N <m^2> / T (susceptibility_full) is m^2's mean scaled. In a field the
// signed m (magnetisation) gets a row of its own, mean and error from its
// tau as the energy's; at zero field, where its mean is 0 by symmetry and
// its sign changes make it the slowest series and the costliest to
// estimate, it has no row and is not analysed (SummaryHasRow).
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
// Every tau includes the slow tail of AddExponentialTail (Autocorrelation.h)
// with the chain's slowest even tau: the largest of the integrated times of
// e, |m|, m^2 and the acceptance, all even (unchanged when every spin
// flips, so the signed m's slower sign changes leave nothing in them), and
// in a field, which picks the sign, of m too; for the means never below
// the dynamics' floor (SlowestTauFloor, ModelFacts.h), which near Tc a
// run's own estimate falls short of; for the squared fluctuations behind
// C and chi, half of it (the autocorrelation of a squared Gaussian
// fluctuation is the square of the fluctuation's: its slow part decays twice
// as fast). In 64-seed audits of 20000 sweeps the means' errors came out
// 0.91 to 1.09 times the spread at T = 2.2 and 2.4 (with the signed m's tau
// instead of the floor 1.01 to 1.23, and 1.29 to 1.59 at 100000 sweeps,
// against 1.14 to 1.32 with it); C's 0.96 and 1.36 (1.08 at 100000 sweeps;
// with the whole slowest tau 1.15, 1.68 and 1.31).
//
// The magnetisation's family (|m|, m^2, chi and chi_full) never takes a tau
// below the chain's slowest even tau or |m|'s own floor
// (MagnetisationTauFloor, ModelFacts.h; for chi's squared fluctuation and
// the Binder cumulant's series their shares of that, SusceptibilityTauShare
// and BinderCumulantTauShare): a chain's own tau of |m| comes out low
// exactly where its slow mode did not show, and in 96-seed audits at
// T = 2.4 those chains' errors were 0.79 of the spread (0.58 with the
// automatic cut) and their chi 30 % low. A tau so raised has the error a
// chain of its length would have measured it with (TauErrorAt,
// Autocorrelation.h), and the run's length is judged by that upper bound:
// taken as exact, it let through the chains whose own tau came out low,
// which were those whose |m| and m^2 were low. The cumulant is judged no
// shorter than m^2. Pooled, every chain's tau of the family is raised to
// the chains' sample-weighted mean tau, its error with it; a chain whose
// upper bound is below the other chains' mean makes the row short
// (SummaryRow::tauOutlier) rather than trusted more.
//
// Each observable of the combined run gets a note when its numbers cannot be
// trusted (SummaryNote), judged from what the ChainResults hold: an upper
// bound on tau (tau + 2 of its errors) against the chains' length, and on
// the slowest mode's tau, which is never taken below the dynamics' floor
// at the run's point (ModelFacts.h); a chi-square test of the first against
// the second half of every chain's kept sweeps and of the chains' means
// among themselves, and of a chain's first sweeps against its second half
// (StartSegments), which catches a start's transient that the halves miss
// and marks every row; and where the point says so (StuckMagnetisationBelow),
// a chain whose |m| is far below Yang's value.
//
// The Binder cumulant U = 1 - <m^4> / (3 <m^2>^2) is a function of two
// means, and its error is the Gamma method's for such a function (U. Wolff,
// above): the series f = dU/da (m^2 - a) + dU/db (m^4 - b), the gradient
// taken at the chain's means a = <m^2>, b = <m^4>, is U's fluctuation to
// first order, and its mean's error from its own tau (with the slow tail of
// the chain's slowest tau, as m^2's) is U's. A chain's mean is the plug-in
// value from its own a and b. Pooled, U is not the mean of the chains'
// U's: each of those is low by a bias of order tau / n that would not
// average away over many short Starts. The pooled U is that of the pooled
// moments, a = sum n_k a_k / sum n_k (m^2's pooled mean) and
// b = sum n_k b_k / sum n_k, each chain's b_k = 3 (1 - U_k) a_k^2 recovered
// from its own U and m^2 (PooledBinderCumulant), so its bias is that of one
// chain of all the samples. Its error and tau pool as the other rows' (the
// chains' gradients differ by their noise only, a second-order change).
// It needs DerivedReliableLengthInTau tau, as the fluctuations do: it
// rests on a fourth moment. Where <m^2> is 0 (every sweep at m = 0) U is
// undefined: its mean is given as 0 with error 0, which prints no error.
//
// What depends on the model (exact values, Yang's value, the stuck rule,
// the floor) comes from ModelFacts.h, for the point the run samples.
//
// Storage: the caller keeps one Start's series at a time (AnalyseChain,
// then clear), and only the small ChainResult of each Start.

#include "Autocorrelation.h"
#include "ModelFacts.h"
#include "Reweighting.h"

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
    SusceptibilityFull,     // N <m^2> / T, per spin: the fluctuation of m about 0
    Magnetisation,          // m, signed, per spin: a row only in a field
    BinderCumulant,         // U = 1 - <m^4> / (3 <m^2>^2)
};
constexpr int SummaryObservableCount = 9;
// "energy", "abs_magnetisation", "magnetisation_squared", "specific_heat",
// "susceptibility", "acceptance", "susceptibility_full", "magnetisation",
// "binder_cumulant".
const char* SummaryObservableName(SummaryObservable observable);

constexpr double DerivedReliableLengthInTau = 100.0;
constexpr double TauUpperBoundErrors = 2.0;   // tau + 2 errors: the upper bound a run's length is judged by
// Every observable also needs this many of the chain's slowest (even) tau,
// at its upper bound: where the slow mode is sampled fewer times, a short
// run's own tau comes out low as often as not, and so its error (in 64-seed
// audits of 2000 sweeps at T = 2.2, unflagged energies had z-scores of root
// mean square 1.40 without this, 0.69 with it).
constexpr double SlowModeLengthInTau = 20.0;
constexpr double DriftSmallestQ = 1e-3;       // halves or Starts that disagree this improbably drift
// A start configuration's transient: the chain's first sweeps, these
// fractions of it, against its second half. The halves alone miss one
// that is over within a few hundred sweeps of 20000 (a cold start above
// Tc with nothing discarded).
constexpr double StartSegments[] = {1.0 / 40.0, 1.0 / 20.0, 1.0 / 10.0};
// The drift's chi-square where its Q is below the smallest double: no
// smaller than this (Q = 1e-308 at about 1413).
constexpr double UnderflowChiSquare = 1500.0;

// Why an observable's numbers cannot be trusted; None when they can.
// Short: the chains are shorter than their upper bound on tau needs (or no
// error could be estimated at all). Drift: the halves of the chains, or the
// chains among themselves, disagree beyond their errors (not in
// equilibrium: discard more, or run longer). Stuck: below Tc, a chain's |m|
// is far below the equilibrium value (a hot start caught in a striped
// state); every row of such a run gets it. Judged only where the point's
// facts allow it (StuckMagnetisationBelow, ModelFacts.h).
enum class SummaryNote { None, Short, Drift, Stuck };
constexpr int SummaryNoteKinds = 4;   // None included
// "", "short", "drift", "stuck".
const char* SummaryNoteName(SummaryNote note);

// One Start's measurements after its discarded sweeps, one entry per sweep.
// Contract: the three of the same length.
struct ChainSeries {
    std::vector<double> energy;          // E / (J N)
    std::vector<double> magnetisation;   // sum of s / N, signed
    std::vector<double> acceptedFlips;   // flips accepted in that sweep

    void Add(double energyPerSpin, double magnetisationPerSpin, double accepted);
    void Clear();                        // keeps the storage for the next Start
    void DropFront(size_t sweeps);       // leaves out the first sweeps (at most all)
};

// One observable's numbers, from one chain or from several combined. The
// fields a chain hands on, their text and their pooling are listed in
// EstimateFields.h: a new field goes there too.
struct ObservableEstimate {
    double mean = 0.0;
    double error = 0.0;
    double tau = 0.5;          // sweeps
    double tauError = 0.0;
    size_t count = 0;          // samples per chain; the shortest chain's when combined
    size_t chains = 1;
    // lengthTau: tau for the means and, for the derived quantities, the tau
    // that set the blocks; lengthTauError its error.
    bool windowFound = true;
    double lengthTau = 0.5;
    double lengthTauError = 0.0;
    double lengthNeededInTau = ReliableLengthInTau;
    // The consistency test for drift: sum of the squared differences of the
    // halves of each chain over their errors (one degree of freedom each),
    // and once combined of the chains' means about their mean (chains - 1
    // more). 0 degrees: no test could be made.
    double driftChiSquare = 0.0;
    size_t driftDegrees = 0;
    // The chain's slowest tau among e, |m|, m^2 and the acceptance (with its
    // tail), and its error: the same for every observable of a chain;
    // pooled as lengthTau.
    double slowestTau = 0.5;
    double slowestTauError = 0.0;
    // Whether all four found their windows: otherwise the slowest tau is
    // only a lower bound, and no run length can be judged enough.
    bool slowestWindowFound = true;
    // The slowest tau the dynamics is expected to have at the run's point
    // (SlowestTauFloor, ModelFacts.h): a floor under the slowest mode's
    // upper bound, which near Tc a run's own estimate falls short of. Set
    // by CombineChains; 0 (no floor) in a single chain's result.
    double expectedSlowestTau = 0.0;

    // Whether the run was long enough: an error and tau that are positive
    // numbers, every chain's windows found (its own and the slowest mode's),
    // count >= lengthNeededInTau * (lengthTau + TauUpperBoundErrors * lengthTauError) and
    // count >= SlowModeLengthInTau * SlowModeBound().
    bool Reliable() const;
    // The larger of slowestTau + TauUpperBoundErrors * slowestTauError and
    // expectedSlowestTau.
    double SlowModeBound() const;
};

struct ChainResult {
    ObservableEstimate observables[SummaryObservableCount];   // by SummaryObservable
    size_t discarded = 0;   // sweeps at the front of the Start left out of the series analysed
    // Wolff updates: the clusters each sweep of the Start flipped (fixed for
    // the Start); 0 for the other rules.
    unsigned long long clustersPerSweep = 0;
    // The Start's kept series reweighted to a grid of temperatures
    // (Reweighting.h), when the run asks for one; empty otherwise. Made by
    // the caller from the series, not by AnalyseChain; not pooled.
    std::vector<ReweightedPoint> reweighted;
};

// The sweeps, in tau, that a chain needs for the observable's error to be
// trusted: ReliableLengthInTau for the means, DerivedReliableLengthInTau
// for the specific heat and the susceptibility (lengthNeededInTau).
double LengthNeededInTau(SummaryObservable observable);

// Whether the summary has a row for the observable at the point, and a
// chain's analysis numbers for it: every one but the signed m, which has
// them only in a field. Where not, a chain's estimate stays
// ObservableEstimate{} (count 0).
bool SummaryHasRow(SummaryObservable observable, const ModelPoint& point);

// Contract: the point as ModelPoint says, at least one sweep in the
// series. N = point.Sites(), the number of spins, which is also the
// attempts per sweep. Fewer than two sweeps give NaN errors and taus. The
// halves for the drift test are analysed the same way, each on its own.
// lagSums: as in EstimateSeries (Direct only to compare with).
ChainResult AnalyseChain(const ChainSeries& series, const ModelPoint& point, LagSums lagSums = LagSums::Transform);
// The same at the window's model point at temperature (WindowModelAt),
// with N = sites (> 0) whatever the side: for series made up for a lattice
// of their own.
ChainResult AnalyseChain(const ChainSeries& series, double temperature, int sites,
                         LagSums lagSums = LagSums::Transform);

struct SummaryRow {
    SummaryObservable observable;
    ObservableEstimate estimate;
    // The exact value at the run's point (ModelFacts.h): at zero field the
    // energy and specific heat of its torus at every T and |m| (Yang's
    // value) below Tc where the lattice's finite size cannot show in it;
    // none otherwise.
    std::optional<double> exact;
    SummaryNote note = SummaryNote::None;
    // Some Start's tau of this observable, at its upper bound, below the
    // mean of the other Starts' (magnetisation family only): a Start whose
    // slow mode did not show, and a reason for the short note.
    bool tauOutlier = false;
};

// The rows in SummaryObservable order, those SummaryHasRow gives at the
// point, with their notes. Contract: at least one chain, analysed at the
// same point.
std::vector<SummaryRow> CombineChains(const std::vector<ChainResult>& chains, const ModelPoint& point);
// The same at the window's model point at temperature.
std::vector<SummaryRow> CombineChains(const std::vector<ChainResult>& chains, double temperature);

// AnalyseChain of each, then CombineChains; for callers that hold every
// series anyway (tests, short runs).
std::vector<SummaryRow> SummariseRun(const std::vector<ChainSeries>& chains, const ModelPoint& point);
std::vector<SummaryRow> SummariseRun(const std::vector<ChainSeries>& chains, double temperature, int sites);
