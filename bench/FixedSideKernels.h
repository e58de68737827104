#pragma once
// The sweep's two kernels as they were when the lattice had the window's
// side alone (250, with constants for it everywhere), kept as the yardstick
// of the kernels that take any side: the same bits, measured side by side
// in one run. Each runs one sweep's attempts on BitLattice, packed at 250
// with FlipThreshold built, and returns the flips.

#include <cstdint>

constexpr int FixedSide = 250;
constexpr int FixedRowBytes = 32;
constexpr int FixedAttempts = FixedSide * FixedSide;

// The thresholds as those kernels had them, 64 bits wide: copied from
// FlipThreshold before each sweep.
extern int64_t FixedThreshold[24];

// The attempt at an edge site as those kernels had it.
int64_t FixedSideEdgeAttempt(int32_t i, int32_t j, uint32_t variate, uint32_t& index);

uint64_t FixedSideAttemptsAvx2();
uint64_t FixedSideAttemptsPortable();

// Sweep() with one of them: the threshold, the packing and the writing back
// as Sweep does them. False if the processor lacks the AVX2 one.
bool FixedSideSweep(bool avx2);
