#pragma once
// The program's single random stream: a four-tap XOR shift register
// (taps 471, 1586, 6988, 9689) over a circular history of 16384 entries,
// filled from a seed by the Park-Miller minimal standard generator.
//
// Every random decision of the program comes from NextRandom(), in a fixed
// order; reproducibility of a run rests on that order.

#include <cstdint>

constexpr int RandomTableSize = 16384;               // a power of two
constexpr uint32_t RandomIndexMask = RandomTableSize - 1;
constexpr uint32_t RandomTap1 = 471;
constexpr uint32_t RandomTap2 = 1586;
constexpr uint32_t RandomTap3 = 6988;
constexpr uint32_t RandomTap4 = 9689;
constexpr int64_t ParkMillerMultiplier = 16807;
constexpr int64_t ParkMillerModulus = 2147483647;    // 2^31 - 1

// Circular history; every entry lies in 0 ... 2^31 - 1 once seeded.
extern int32_t RandomTable[RandomTableSize];
// Number of the last draw. Counts every draw since program start, wraps
// modulo 2^32 (unsigned, so the wrap is defined); seeding never resets it.
// Only its low 14 bits select table entries, and 2^32 is a multiple of the
// table size, so the wrap leaves the stream unchanged.
extern uint32_t RandomCounter;

// Overwrites all entries: RandomTable[0] = seed * 16807 mod (2^31 - 1), each
// further entry the Park-Miller successor of the one before. The seed itself
// is not stored. Contract: 0 < seed < 2^31 - 1.
void SeedRandomTable(int32_t seed);

// The next count values of the stream into out, exactly as count calls of
// NextRandom() would give them (and leaving the table and counter as they
// would). Much faster per value: a draw depends only on draws at least 471
// back, so runs of up to 471 draws are computed as independent lanes.
// Contract: 0 <= count.
void NextRandomBlock(int32_t* out, int count);

// Next value of the stream, in 0 ... 2^31 - 1. Inline: it sits in the sweep's
// innermost loop.
inline int32_t NextRandom()
{
    const uint32_t n = ++RandomCounter;
    const int32_t r = RandomTable[(n - RandomTap1) & RandomIndexMask] ^
                      RandomTable[(n - RandomTap2) & RandomIndexMask] ^
                      RandomTable[(n - RandomTap3) & RandomIndexMask] ^
                      RandomTable[(n - RandomTap4) & RandomIndexMask];
    RandomTable[n & RandomIndexMask] = r;
    return r;
}
