#pragma once
// The chance that a chi-square variable with the given degrees of freedom
// exceeds chiSquare: the Q-value of a test of consistency.

// Q = Gamma(k / 2, x / 2) / Gamma(k / 2), the regularised upper incomplete
// gamma function, by its series below a + 1 and its continued fraction
// above (as in W. H. Press et al., Numerical Recipes, 2nd ed., 6.2), to
// about 1e-14. Contract: degrees >= 1, chiSquare >= 0 (a NaN gives NaN).
double ChiSquareQ(double chiSquare, int degrees);
