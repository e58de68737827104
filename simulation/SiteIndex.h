#pragma once
// A draw reduced to a site index, r mod L, exactly and without a division:
// the sweep's kernels make two of these an attempt, for a side known only
// at run time.
//
// For r < 2^31 and 2 <= L < 2^16: with l = ceil(log2 L), s = 31 + l and
// M = ceil(2^s / L) (below 2^32), floor(r M / 2^s) = floor(r / L). Proof: M L
// = 2^s + e with 0 <= e < L <= 2^l, so r M / 2^s = r / L + r e / (L 2^s), and
// r e < 2^31 2^l = 2^s makes the excess below 1 / L, while r / L lies at
// least 1 / L below the next integer (or is one). The product is below 2^63.

#include <cstdint>

constexpr int DrawBits = 31;   // draws lie in 0 ... 2^31 - 1

struct SiteDivisor {
    uint32_t side;         // L
    uint32_t multiplier;   // M
    uint32_t shift;        // s
};

// Contract: 2 <= side < 65536.
SiteDivisor SiteDivisorFor(int side);

// floor(r / L) for r < 2^31.
inline uint32_t SiteQuotient(uint32_t r, const SiteDivisor& divisor)
{
    return static_cast<uint32_t>((uint64_t{r} * divisor.multiplier) >> divisor.shift);
}

// r mod L for r < 2^31, worked out in 16 bits: the remainder is below L, so
// the low 16 bits of r and of the quotient times L suffice (and vectorise in
// fewer steps).
inline uint16_t SiteIndexOf(uint32_t r, const SiteDivisor& divisor)
{
    const uint32_t quotient = SiteQuotient(r, divisor);
    return static_cast<uint16_t>(static_cast<uint16_t>(r) -
                                 static_cast<uint16_t>(static_cast<uint16_t>(quotient) * static_cast<uint16_t>(divisor.side)));
}
