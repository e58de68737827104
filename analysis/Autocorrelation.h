#pragma once
// The mean of a Markov-chain series and its error from the integrated
// autocorrelation time.
//
// tau_int = 1/2 + sum over t >= 1 of rho(t), rho the normalised
// autocorrelation function, in steps of the series (sweeps here); 1/2 for
// independent samples. The error of the mean of n samples is then
// sqrt(2 tau_int sigma^2 / n): 2 tau_int samples are worth one independent
// one.
//
// The sum is cut at a window W, the smallest with W >= c tau_int(W)
// (automatic windowing: N. Madras and A. D. Sokal, J. Stat. Phys. 50 (1988)
// 109; A. D. Sokal, "Monte Carlo methods in statistical mechanics:
// foundations and new algorithms", lecture notes, Cargese 1996). Past W the
// estimated rho(t) is mostly noise, while the tail it leaves out is about
// exp(-c) of tau for an exponential decay.
//
// rho(t) is estimated with the series' own mean subtracted, which makes
// every Gamma(t) low by about C / n, C = Gamma(0) + 2 sum Gamma(t) the
// integrated autocovariance; after the window is chosen this is corrected
// as in U. Wolff, "Monte Carlo errors with less errors", Comput. Phys.
// Commun. 156 (2004) 143: Gamma(t) += C / n, so C grows by (2W + 1) C / n.
//
// The error of tau is the Madras-Sokal formula
// tau * sqrt(2 (2W + 1) / n).
//
// A window chosen from a series' own tau cuts off the slow tail that a
// weakly coupled slow mode of the chain leaves in it (the energy's, from the
// magnetisation's): rho(t) past W is small but decays only as
// exp(-t / tau_exp), tau_exp the chain's slowest time, and adds up to
// tau_exp rho(W). AddExponentialTail adds that part, as in the Gamma method
// of U. Wolff (above) with the tail of S. Schaefer, R. Sommer and
// F. Virotta, Nucl. Phys. B 845 (2011) 93: tau += tau_exp rho(W), its
// error growing by tau_exp times the error of rho(W) (Bartlett:
// (1 + 2 sum over t <= W of rho(t)^2) / n for its variance). A negative
// rho(W), which only noise makes, adds nothing: a tail taken negative made
// the errors of |m| near Tc 3 % lower in 64-seed audits, where they were
// already short of the spread.

#include <cstddef>
#include <vector>

constexpr double WindowFactor = 6.0;            // c: 4 to 6 are the usual choices; 6 allows for tails slower than exponential
constexpr double ReliableLengthInTau = 50.0;    // shorter series: the estimate is not to be trusted
constexpr size_t DirectLags = 100;              // lags summed directly before the transform takes over (cost below)

// How the autocovariances are summed (cost below).
enum class LagSums { Transform, Direct };

struct SeriesEstimate {
    size_t count = 0;          // n
    double mean = 0.0;
    double variance = 0.0;     // sigma^2: Gamma(0), bias-corrected
    double tau = 0.5;          // tau_int, in steps of the series
    double tauError = 0.0;
    double meanError = 0.0;    // sqrt(2 tau sigma^2 / n)
    size_t window = 0;         // W
    double rhoAtWindow = 0.0;        // rho(W), bias-corrected
    double rhoAtWindowError = 0.0;   // its error (Bartlett)
    double tail = 0.0;               // tau_exp rho(W) once added by AddExponentialTail
    // False if no window up to the largest searched met W >= c tau(W): tau
    // is then that of the largest window, an underestimate, and the series
    // far shorter than ReliableLengthInTau tau.
    bool windowFound = true;

    // At least ReliableLengthInTau tau of data, with a window found and a
    // positive tau.
    bool Reliable() const;
};

// Contract: none on the values (a constant series, every value the same,
// gives that value as the mean, tau = 1/2 and error 0). Fewer than two
// values give the mean with NaN for the variance, tau and the errors, and
// windowFound false; from two on, tau, its error and the mean's error are
// finite and never negative.
//
// Cost: n multiply-adds a lag for the first DirectLags lags, so that the
// many series with a short window get no transform and the direct sums
// exactly; a window not found by then takes every further Gamma(t) from two
// fast Fourier transforms of about 1.12 n points (LagTransform.h), O(n log
// n), where summing lag by lag costs n (W + 1). DirectLags direct lags cost
// about a quarter of the transforms of a series of 500000. The window is
// searched up to c n / ReliableLengthInTau (beyond it the series would be too
// short for a reliable estimate whatever W turned out to be), and the
// transforms reach that far. A series of 500000 with tau in the thousands:
// about 0.1 s, against 5 s lag by lag. The results equal those of the sums
// lag by lag to about 1e-15 relative.
//
// lagSums: LagSums::Direct sums every lag directly, the computation the
// transform replaced, kept as the reference it is checked and timed
// against. The browser edition is built without the transform and sums
// every lag directly either way.
SeriesEstimate EstimateSeries(const std::vector<double>& values, LagSums lagSums = LagSums::Transform);

// The error a series of count values would give a tau of this size: the
// Madras-Sokal tau sqrt(2 (2W + 1) / count), W the smallest window with
// W >= c tau. For a tau taken from elsewhere (a floor, another series of
// the chain), which a run's length is judged by at its upper bound as if
// the run had measured it: that it was not measured makes it no more
// certain at this length. Contract: tau > 0 and count > 0; NaN otherwise.
double TauErrorAt(double tau, size_t count);

// Adds the slow tail (above) for a chain whose slowest integrated
// autocorrelation time is slowestTau, and sets the error of the mean from the
// new tau. Nothing for a series without an estimate (fewer than two values,
// a constant one) or a slowestTau that is not a positive number.
void AddExponentialTail(SeriesEstimate& estimate, double slowestTau);
