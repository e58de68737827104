#pragma once
// The critical point and exponents from runs at several lattice sizes
// (finite-size scaling), with the 2D Ising model's exact values beside.
//
// Input: for each size L, for each of its independent runs (Starts), U, chi
// and <|m|> on one grid of temperatures (reweighted from the run, or
// measured at each point). A size's curve is the mean over its runs, a
// point's error the spread of the runs' values over sqrt(runs).
//
// Tc: the crossing of U(T) of successive sizes in the list (best L, 2L),
// where each curve is a quadratic fitted to the CurveFitPoints grid points
// nearest the crossing. The crossing of L and bL moves with L as
// Tc + a L^-w, w = 1/nu + omega; for the 2D Ising model nu = 1 and the
// leading correction to U on the torus is analytic, omega = 2 (G.
// Kamieniarz and H. W. J. Bloete, J. Phys. A 26 (1993) 201; J. Salas and
// A. D. Sokal, J. Stat. Phys. 98 (2000) 551), so w = 3 (CrossingShiftExponent);
// Tc is the intercept of a weighted straight-line fit of the crossings
// against L^-w, L the smaller size of each pair.
//
// Exponents, from weighted straight-line fits of logarithms against log L
// at the Tc found: gamma/nu from chi ~ L^(gamma/nu), beta/nu from <|m|> ~
// L^(-beta/nu), 1/nu from dU/dT ~ L^(1/nu) (the slope of the size's fitted
// quadratic at Tc).
//
// Errors: bootstrap over the runs. Each of BootstrapResamples resamples
// draws, for every size apart, as many runs as it has, with replacement,
// and repeats the whole analysis; an estimate's error is the standard
// deviation of its resampled values. So the errors hold the correlations
// that the fits' weights leave out (successive crossings share a size; U,
// chi and |m| of a run share its noise; Tc enters the exponents). Each
// fit's chi^2 per degree of freedom is that of the whole data, with the
// points' own errors as weights and their correlations left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr double CrossingShiftExponent = 3.0;   // w = 1/nu + omega of the 2D Ising model
constexpr int CurveFitPoints = 7;               // grid points each local quadratic is fitted to
constexpr int BootstrapResamples = 200;
constexpr uint64_t BootstrapSeed = 20261219;

// The model's exact values: Tc = 2 / ln(1 + sqrt 2), gamma/nu = 7/4,
// beta/nu = 1/8, 1/nu = 1.
double ExactCriticalTemperature();
constexpr double ExactGammaOverNu = 7.0 / 4.0;
constexpr double ExactBetaOverNu = 1.0 / 8.0;
constexpr double ExactInverseNu = 1.0;
constexpr double ExactBinderCrossing = 0.61069;   // U* of the torus, L to infinity (Kamieniarz and Bloete)

// One size's runs: values[r][k] of run r at grid temperature k.
struct SizeRuns {
    int side = 0;
    std::vector<std::vector<double>> binder, susceptibility, absMagnetisation;
};

struct CriticalInput {
    std::vector<double> temperatures;   // the grid, ascending
    std::vector<SizeRuns> sizes;        // ascending in side
};

struct CriticalEstimate {
    double value = 0.0;
    double error = 0.0;            // bootstrap over the runs
    double chiSquarePerDegree = 0.0;
    int degrees = 0;
    double exact = 0.0;
    double offInErrors = 0.0;      // (value - exact) / error
};

// Successive sizes' crossing, from the whole data.
struct BinderCrossing {
    int smallerSide = 0, largerSide = 0;
    double temperature = 0.0;
    double binder = 0.0;           // U there (the two curves' mean)
};

struct CriticalAnalysis {
    std::string failure;           // empty on success; otherwise why no analysis could be made
    std::vector<BinderCrossing> crossings;
    CriticalEstimate tc, gammaOverNu, betaOverNu, inverseNu;
};

// Contract, else a failure saying what is wrong: at least three sizes,
// strictly ascending, each with at least two runs whose curves all have one
// value per grid temperature; at least CurveFitPoints temperatures,
// strictly ascending; every value finite, chi and |m| positive; U of each
// pair of successive sizes crossing once from larger-L-above to
// larger-L-below within the grid. A resample whose curves do not cross is
// drawn again (up to BootstrapResamples times more, then a failure).
// resamples: for tests that repeat the analysis many times.
CriticalAnalysis AnalyseCriticalPoint(const CriticalInput& input, int resamples = BootstrapResamples,
                                      uint64_t seed = BootstrapSeed);

// The analysis as text lines (without line ends): a CSV table
// "quantity,value,error,chi2_per_dof,dof,exact,off_in_errors" for tc,
// gamma_over_nu, beta_over_nu and inverse_nu, then "crossing,L1,L2,T,U"
// lines. Contract: a successful analysis.
std::vector<std::string> FormatCriticalAnalysis(const CriticalAnalysis& analysis);
