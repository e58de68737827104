#pragma once
// Where the random stream's counter stands when a Start of ising-batch
// begins. A Start reseeds the table and overwrites the whole lattice, so what
// it does depends on that counter alone, and every Start makes the same known
// number of draws; each Start can therefore be run on its own, in any order.

#include "RandomStream.h"
#include "SpinLattice.h"

#include <cstdint>
#include <numeric>

// At the window's side, for which MostDistinctStarts is worked out (every
// other side gives 16384, StartSpacing); DrawsPerStart takes the side setting.
constexpr uint32_t DrawsPerStartConfiguration = DefaultSiteCount;   // one per site
constexpr uint32_t DrawsPerSweep = 3 * DefaultSiteCount;            // i, j, then u per attempt

// A Start's stream depends on its counter modulo the table size alone, and
// every Start's draws are a multiple of this: so no seed gives more
// different Starts than MostDistinctStarts (4096).
constexpr uint32_t DrawsPerStartDivisor =
    std::gcd(std::gcd(DrawsPerStartConfiguration, DrawsPerSweep), static_cast<uint32_t>(RandomTableSize));
constexpr long MostDistinctStarts = RandomTableSize / DrawsPerStartDivisor;

// The draws of one heat-bath Start on a side x side lattice: its start
// configuration and sweeps sweeps, modulo 2^32. A Start of cluster updates,
// whose draws vary, begins where a heat-bath Start of as many sweeps would:
// the counters below are the same for every update rule. Contract:
// sweeps >= 0, side >= 1. Without side: CurrentLatticeSide().
uint32_t DrawsPerStart(long sweeps, int side);
uint32_t DrawsPerStart(long sweeps);

// How far apart in the stream successive Starts begin, modulo 2^32. At the
// window's side DrawsPerStart itself, so that its Starts follow one another
// as they always have. At every other side DrawsPerStart rounded up to odd:
// a side with a power of two in it would otherwise share that power with
// the table size (one Start in all at 128 and above); an odd spacing is
// prime to it, and the few draws skipped cost nothing. Contract: as
// DrawsPerStart.
uint32_t StartSpacing(long sweeps, int side);

// RandomCounter at the beginning of Start start (from 1) when Starts of
// sweeps sweeps each follow one another from program start (counter 0),
// StartSpacing apart, modulo 2^32 as the counter wraps. Contract:
// start >= 1, sweeps >= 0.
uint32_t DrawCounterAtStart(long start, long sweeps);
uint32_t DrawCounterAtStart(long start, long sweeps, int side);

// How many different Starts there are when every Start makes sweeps sweeps:
// Start k + DistinctStarts(sweeps) begins at the same position of the table
// as Start k, with the same table, and so repeats it exactly. With
// N = sweeps, 4096 / gcd(1 + 3N, 4096) at the window's side:
// MostDistinctStarts for every even N, but 1 for N = 1365 (mod 4096); at
// every other side the whole table, 16384, as the spacing is odd (the run
// takes no more than MostDistinctStarts of them). Contract: sweeps >= 0.
long DistinctStarts(long sweeps);
long DistinctStarts(long sweeps, int side);
