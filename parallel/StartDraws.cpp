/*
 * Turns a Start's number into its place in the random stream: the draws of one Start give the
 * spacing, and the spacing times the number of earlier Starts gives the counter.
 */
#include "StartDraws.h"

#include <numeric>

namespace {
constexpr uint32_t DrawsPerAttempt = 3;   // i, j, then u
}

// Unsigned arithmetic: the products wrap modulo 2^32 exactly as the counter.
uint32_t DrawsPerStart(long sweeps, int side)
{
    const uint32_t sites = static_cast<uint32_t>(side * side);
    return sites + DrawsPerAttempt * sites * static_cast<uint32_t>(sweeps);
}

uint32_t DrawsPerStart(long sweeps)
{
    return DrawsPerStart(sweeps, CurrentLatticeSide());
}

uint32_t StartSpacing(long sweeps, int side)
{
    // At a side other than the default, say 10 with 2 sweeps, this is 100 + 3 * 100 * 2 = 700
    // draws; the spacing becomes 701, so Start 3 begins at 2 * 701 = 1402.
    const uint32_t draws = DrawsPerStart(sweeps, side);
    return side == DefaultLatticeSide ? draws : draws | 1u;
}

uint32_t DrawCounterAtStart(long start, long sweeps, int side)
{
    return StartSpacing(sweeps, side) * static_cast<uint32_t>(start - 1);
}

uint32_t DrawCounterAtStart(long start, long sweeps)
{
    return DrawCounterAtStart(start, sweeps, CurrentLatticeSide());
}

long DistinctStarts(long sweeps, int side)
{
    const uint32_t step = StartSpacing(sweeps, side) & RandomIndexMask;   // gcd(0, size) is the size: one Start
    return RandomTableSize / static_cast<long>(std::gcd(step, static_cast<uint32_t>(RandomTableSize)));
}

long DistinctStarts(long sweeps)
{
    return DistinctStarts(sweeps, CurrentLatticeSide());
}
