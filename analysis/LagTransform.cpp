#include "LagTransform.h"

#include <kissfft.hh>

#include <algorithm>
#include <complex>

namespace {
constexpr size_t FastRadices[] = {2, 3, 5};

bool HasOnlyFastRadices(size_t m)
{
    for (const size_t p : FastRadices)
        while (m % p == 0)
            m /= p;
    return m == 1;
}
}  // namespace

size_t LagTransformLength(size_t n, size_t maxLag)
{
    size_t half = std::max<size_t>(1, (n + maxLag + 1) / 2);
    while (!HasOnlyFastRadices(half))
        ++half;
    return 2 * half;
}

void LagSumsByTransform(const std::vector<double>& d, size_t maxLag, std::vector<double>& sums)
{
    const size_t length = LagTransformLength(d.size(), maxLag);
    const size_t half = length / 2;
    // A real series of length M as M / 2 complex points; the same forward
    // transform serves both ways, as |X(k)|^2 is real and even.
    const kissfft<double> transform(half, false);
    std::vector<double> padded(length, 0.0);
    std::copy(d.begin(), d.end(), padded.begin());
    std::vector<std::complex<double>> frequencies(half);
    transform.transform_real(padded.data(), frequencies.data());

    // |X(k)|^2 for k = 0 ... M - 1, with P(M - k) = P(k). transform_real
    // gives X(0) and X(M / 2), both real, as the real and imaginary part of
    // its first entry.
    padded[0] = frequencies[0].real() * frequencies[0].real();
    padded[half] = frequencies[0].imag() * frequencies[0].imag();
    for (size_t k = 1; k < half; ++k) {
        const double power = std::norm(frequencies[k]);
        padded[k] = power;
        padded[length - k] = power;
    }
    // The transform of a real even sequence is real and equals M times its
    // inverse transform: M times the circular autocorrelation.
    transform.transform_real(padded.data(), frequencies.data());
    const double scale = 1.0 / static_cast<double>(length);
    sums.resize(maxLag + 1);
    sums[0] = frequencies[0].real() * scale;
    for (size_t t = 1; t <= maxLag; ++t)
        sums[t] = frequencies[t].real() * scale;
}
