#pragma once
// How slowly the program's dynamics (heat-bath flips at random sites, time
// in sweeps) forgets, as physics expects it at T: the floor under the
// slowest time a run is judged by, where a run's own estimate is least to be
// trusted.
//
// Near Tc a local dynamics slows down as tau = A xi^z (critical slowing
// down), xi the correlation length and z = 2.1665 (M. P. Nightingale and
// H. W. J. Bloete, Phys. Rev. Lett. 76 (1996) 4548); on a finite lattice xi
// stops growing at a fixed fraction of the side. A run much shorter than a
// few of that tau samples the slow mode too few times to see it: its own
// estimate of its slowest tau comes out low as often as not, and with it
// every error bar (at Tc, in 64 runs of 18000 kept sweeps from a cold start,
// runs so judged long enough put their energies up to 5.6 errors off; their
// own slowest tau was about 300 sweeps, the true one 15000).
//
// xi is the infinite lattice's exponential correlation length along an
// axis: 1 / (2 (K* - K)) above Tc and 1 / (4 (K - K*)) below, tanh K* =
// exp(-2K), K = 1 / T.
//
// A and the lattice's largest xi are this program's own, measured: the
// integrated time of m^2 (with |m| the slowest of the even observables:
// energy, |m|, m^2, acceptance; the sign of m does not matter to them) from
// its autocorrelation function averaged over 2 to 64 Starts of 20000 to
// 500000 sweeps, each centred on the mean of all, over xi^z:
//   T = 2.5 (xi = 5.96) 92 sweeps: 1.9;   2.4 (10.2) 290: 1.9;
//   2.35 (16.3) 530: 1.25;                 2.3 (42.2) about 4000: 1.2;
// and at T = 2.28 (xi = 119) and at Tc, about 14000 and 15000 sweeps, which
// is A = 2 at xi = side / 4. A = 2 is at or above every measured value: a
// floor that errs on the side of calling a run short.
//
// Below Tc, where the lattice is many xi across, |m| relaxes with a
// steeper effective exponent, and a run's own tau of |m| shows its slow
// part only when the run is long. tau of |m| from the spread of the means
// of many cold starts (n var / 2 sigma^2) and, in brackets, the mean of the
// runs' own estimates:
//   T = 2.1 (xi = 3.61), 64 runs of 18000 sweeps: 30 (56, at a floor);
//   2.2 (9.11), six of 180000: 615 +- 390 (346);
//   2.25 (33.4), six of 450000: 6060 +- 3830 (2500), and one run of 500000
//   sweeps elsewhere of its own 6983;
// (above Tc, hot starts: 2.3, six of 450000, 1540 +- 970 (4210); 2.35, six
// of 180000, 711 +- 450 (536): within A = 2). Fitted through 2.1 and 2.25,
// tau = B xi^zb with B = RelaxationTimeAmplitudeBelowTc = 1.34 and
// zb = DynamicExponentBelowTc = 2.42 (281 sweeps at 2.2, 6500 at 2.25);
// never above the value at Tc, which a lattice at most a quarter of its
// side across cannot exceed. With A = 2 and z below Tc too, runs of 100000
// sweeps at T = 2.25 passed, their specific heats 4.8 standard errors low
// as a group, and at 2.1 the errors of |m| were 1.37 of the spread with
// A = 3.5.

constexpr double DynamicExponent = 2.1665;
constexpr double RelaxationTimeAmplitude = 2.0;      // A, sweeps, at and above Tc
constexpr double RelaxationTimeAmplitudeBelowTc = 1.34;  // B below Tc
constexpr double DynamicExponentBelowTc = 2.42;          // zb below Tc: an effective exponent, fitted
constexpr double MagnetisationAmplitude = 1.5;         // A of |m| and m^2's own tau above Tc (below: RelaxationTimeAmplitudeBelowTc)
constexpr double LargestCorrelationLengthInSides = 0.25;   // where a finite lattice's xi stops, at and near Tc

// The tau that |m| and m^2 themselves are expected to have, in sweeps: as
// ExpectedSlowestTau with MagnetisationAmplitude above Tc and the same
// below. At T = 2.4 the spread of the means of |m| over three sets of 64
// runs of 20000 sweeps (n var / 2 sigma^2) says 171, 173 and 256 sweeps,
// 1.1 to 1.7 xi^z: the slowest even mode's floor, 308, made their errors
// 1.3 times the spread, 1.25 xi^z (193) let 2 of 34 m^2 rows lie more than
// 3.5 errors off. Contract as there.
double ExpectedMagnetisationTau(double temperature, int side);

// The correlation length above; infinite at Tc.
// Contract: T finite and > 0.
double CorrelationLength(double temperature);

// RelaxationTimeAmplitude min(xi, LargestCorrelationLengthInSides
// side)^DynamicExponent at and above Tc, in sweeps;
// RelaxationTimeAmplitudeBelowTc xi^DynamicExponentBelowTc below, never
// above the value at Tc.
// Contract: T finite and > 0, side >= 1.
double ExpectedSlowestTau(double temperature, int side);
