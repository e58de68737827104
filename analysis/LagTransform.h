#pragma once
// The lagged products of a series for many lags at once, by fast Fourier
// transform (KISS FFT's header-only C++ form, in double): the sums
// sum over i < n - t of d[i] d[i + t] are the autocorrelation of d, which
// is the inverse transform of |transform of d|^2.
//
// d is zero-padded to a length M of at least n + maxLag: a lag t then
// sees d[i + t] wrapped round to the start only for i + t >= M, where d is
// zero, so no product of the circular autocorrelation is wrong up to maxLag.
// The autocovariance needs lags up to a window of at most a fraction of n
// (Autocorrelation.h), so M stays well below the 2n a full one would need.

#include <cstddef>
#include <vector>

// The padded length for n values and lags up to maxLag: the smallest even
// M >= n + maxLag whose half has no prime factor but 2, 3 and 5, for which
// KISS FFT has its fast butterflies.
size_t LagTransformLength(size_t n, size_t maxLag);

// sums[t] = sum over i < n - t of d[i] d[i + t] for t = 0 ... maxLag (sums
// is resized to maxLag + 1). Two real-input transforms of length M
// (LagTransformLength), O(M log M); each sum carries a rounding error of
// about machine epsilon times log2 M times sum d[i]^2, where the direct sum's
// is about epsilon times sqrt(n - t) times that. Contract: maxLag < d.size().
void LagSumsByTransform(const std::vector<double>& d, size_t maxLag, std::vector<double>& sums);
