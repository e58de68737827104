#pragma once
// What physics knows of a point of the model, apart from any run: the exact
// values a run's numbers are checked against, where Yang's magnetisation
// holds for the lattice, when a chain counts as stuck, and the slowest time
// the dynamics is expected to have. The statistics (RunSummary.h) take
// these as given, for the lattice and the dynamics of the run at hand.
//
// Exact values exist only at zero field: the energy and specific heat of
// the side x side torus (TorusSolution.h) at every T where they can be
// worked out to ten digits, and |m| where Yang's
// spontaneous magnetisation is the torus's to ten digits (below Tc, on a
// lattice large enough). In a field none is known.
//
// The floor under the slowest time is critical slowing down of the
// heat-bath dynamics (RelaxationTime.h), measured for it alone. A field
// only shortens the correlations, so the zero field's floor is kept there
// as one that errs on the long side. Cluster updates slow down far less
// near Tc, and no floor has been measured for them: they get none, and a
// run with them is judged by its own slowest time alone.

#include "ModelChoice.h"

#include <optional>

// How the tau of the squared fluctuation (|m| - <|m|>)^2 behind the
// susceptibility, and of the Binder cumulant's linearised series, compare
// with m^2's, at a point where m is Gaussian about 0 (above Tc at zero
// field). Both are even functions of m, and for a Gaussian process with
// an exponential autocorrelation an even function's Hermite components of
// order 2k forget as rho^2k: m^2 is all of order 2, the squared
// fluctuation 70 % of order 2, 18 % of 4 and the rest higher, which gives
// 0.815 of m^2's tau; the cumulant's series is all of order 4 (it is
// -He4 / 3), which gives 0.5. Measured from the autocorrelation averaged over two Starts of
// 400000 sweeps: 0.79 and 0.43 at T = 2.6 (m^2's tau 39.9), 0.82 and 0.40
// at 2.4 (225). The lower of each is taken. Where m is Gaussian about +-m0
// instead (below Tc, or a field), the squared fluctuation is the square of
// a Gaussian, half its tau (Isserlis), and so, to leading order, is the
// cumulant's series: 0.48 and 0.48 measured at T = 2.1 (m^2's tau 34.7,
// two cold Starts of 200000 sweeps).
constexpr double SusceptibilityTauShareSymmetric = 0.79;
constexpr double SusceptibilityTauShareOrdered = 0.5;
constexpr double BinderTauShare = 0.4;

// A chain's |m| below this fraction of Yang's value is stuck (a striped
// state of a hot start), judged only where the lattice is this many
// correlation lengths across, so that its equilibrium |m| is near Yang's
// value (T < 2.24 for 250 x 250).
constexpr double StuckFractionOfYang = 0.5;
constexpr double StuckCorrelationLengths = 10.0;

// The model and dynamics a run samples. Contract wherever one is taken:
// side >= 1, temperature finite and > 0, field finite.
struct ModelPoint {
    int side = DefaultLatticeSide;
    double temperature = 0.0;
    double field = DefaultField;
    UpdateRule update = DefaultUpdateRule;

    int Sites() const { return side * side; }
};

// The window's lattice, field and dynamics at temperature.
ModelPoint WindowModelAt(double temperature);

// Per spin, on the side x side torus; none in a field, and on a lattice
// below SeriesSmallestSide outside SeriesBelowTemperature ...
// SeriesAboveTemperature, where Kaufman's formula, the only one such a
// lattice has, loses its digits to cancellation (on 4 x 4: the specific
// heat's relative error 3e-10 at T = 0.5 and 8e-5 at T = 1e6, against
// counting every configuration; NaN below T = 0.006).
std::optional<double> ExactEnergy(const ModelPoint& point);
std::optional<double> ExactSpecificHeat(const ModelPoint& point);
// Yang's value where it is the torus's mean |m| (TorusSpontaneousMagnetisation);
// none at and above Tc, on a lattice too small for it, and in a field.
std::optional<double> ExactAbsMagnetisation(const ModelPoint& point);

// The |m| below which a chain is stuck, StuckFractionOfYang of Yang's
// value; none where no chain is judged so: at and above Tc, in a field,
// and where the lattice spans fewer than StuckCorrelationLengths
// correlation lengths.
std::optional<double> StuckMagnetisationBelow(const ModelPoint& point);

// The slowest time the dynamics is expected to have, in sweeps:
// ExpectedSlowestTau (RelaxationTime.h) for heat-bath updates, 0 (no
// floor) for cluster updates.
double SlowestTauFloor(const ModelPoint& point);
// The share of the magnetisation's tau that the susceptibility's squared
// fluctuation is never taken below: for heat-bath updates
// SusceptibilityTauShareSymmetric above Tc at zero field and
// SusceptibilityTauShareOrdered elsewhere; for cluster updates, whose
// autocorrelations were not measured, SusceptibilityTauShareOrdered.
double SusceptibilityTauShare(const ModelPoint& point);
// The same for the Binder cumulant's series: BinderTauShare for heat-bath
// updates, 0 (its own tau) for cluster updates.
double BinderCumulantTauShare(const ModelPoint& point);

// The tau |m| and m^2 are expected to have, in sweeps:
// ExpectedMagnetisationTau (RelaxationTime.h) for heat-bath updates, 0 for
// cluster updates.
double MagnetisationTauFloor(const ModelPoint& point);
