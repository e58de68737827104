#pragma once
// The lagged products of a series for many lags at once, by fast Fourier
// transform (KISS FFT's header-only C++ form, in double): the sums
// sum over i < n - t of d[i] d[i + t] are the autocorrelation of d, which
// is the inverse transform of |transform of d|^2.
//
// d is zero-padded to a length M of at least n + maxLag: a product that the
// circular autocorrelation wraps round, p[i] p[i + t - M] for i + t >= M,
// then has i >= M - t >= n, where the padding p is zero, so up to maxLag the
// circular autocorrelation is the plain one.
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
// (LagTransformLength), O(M log M). Each sum is the direct one to a rounding
// error of order machine epsilon times log2 M times sum d[i]^2, the same for
// every lag. Contract: maxLag < d.size().
void LagSumsByTransform(const std::vector<double>& d, size_t maxLag, std::vector<double>& sums);
