#pragma once
// Where the random stream's counter stands when a Start of ising-batch
// begins. A Start reseeds the table and overwrites the whole lattice, so what
// it does depends on that counter alone, and every Start makes the same known
// number of draws; each Start can therefore be run on its own, in any order.

#include "SpinLattice.h"

#include <cstdint>

constexpr uint32_t DrawsPerStartConfiguration = SiteCount;       // one per site
constexpr uint32_t DrawsPerSweep = 3 * AttemptsPerSweep;         // i, j, then u per attempt

// The draws of one Start: its start configuration and sweeps sweeps, modulo
// 2^32. Contract: sweeps >= 0.
uint32_t DrawsPerStart(long sweeps);

// RandomCounter at the beginning of Start start (from 1) when Starts of
// sweeps sweeps each follow one another from program start (counter 0),
// modulo 2^32 as the counter wraps. Contract: start >= 1, sweeps >= 0.
uint32_t DrawCounterAtStart(long start, long sweeps);
