#pragma once
// The machinery behind Sweep(). A sweep packs Lattice into BitLattice, runs
// its L * L attempts there in blocks, then unpacks it. A block's draws are
// made before its attempts run; the (site, variate) sequence does not depend
// on the spins, so everything about the sites is worked out for the whole
// block, vectorised, before the attempts run in order with table lookups
// only; the visible flips are then handed to the painter in order. The
// draws, flips and painter calls are those of TrySpinFlip, one by one, each
// kind in its own order.
//
// There are two kernels that give the same bits: a plain C++ one for every
// processor (SweepBlockPortable.cpp) and, on x86-64, one written for AVX2
// and BMI1/BMI2 (SweepBlockAvx2.cpp); the sweep picks the second when the
// processor has it.

#include "BitLattice.h"
#include "SiteIndex.h"
#include "SpinLattice.h"

#include <cstdint>

constexpr int DrawsPerAttempt = 3;

// The lattice a kernel sweeps, as Sweep hands it over.
struct SweepShape {
    int32_t side;          // L, the side in use
    int32_t rowBytes;      // BitRowBytes
    int32_t attempts;      // L * L
    SiteDivisor divisor;   // for draw mod L
};
SweepShape SweepShapeFor(int side);

// FlipThreshold[left | self << 1 | right << 2 | vertical << 3], where vertical
// counts the up and down neighbours equal to 1 (0 ... 2): the attempt flips
// iff its variate draw r < the threshold. Since r * 2^-31 is exact,
// u < A is the same as r < ceil(A * 2^31) for 0 <= A <= 1; A above 1 takes
// every flip (2^31) and A below 0 (or NaN) none. The spin itself is part of
// the index, so the table of spin self, AcceptTable[self], gives the value.
constexpr int VerticalShift = 3;
constexpr int FlipThresholdCount = 24;
extern uint32_t FlipThreshold[FlipThresholdCount];
// From AcceptTable; at once if it is the table they were last built from.
void BuildFlipThresholds();

// 0 or -1 (all bits set): whether the variate is below the threshold.
inline int64_t FlipMask(uint32_t variate, uint32_t threshold)
{
    return -static_cast<int64_t>(variate < threshold);
}

// The attempt at an edge site (i or j on the lattice's border), the same in
// both kernels: periodic neighbours through the index tables, the spin in
// BitLattice flipped if variate (without any flag bits) is below its
// threshold. Returns the site's FlipThreshold index, every bit complemented
// if the spin flipped. The kernels call it out of line: 1.6 % of attempts at
// 250, 6 % at 64, and none up to MaxWrappedSide, where they read wrapped
// rows (below).
inline uint32_t RunEdgeAttempt(uint32_t i, uint32_t j, uint32_t variate)
{
    const uint32_t rowBytes = static_cast<uint32_t>(BitRowBytes);
    const uint32_t row = i * rowBytes;
    const uint32_t up = static_cast<uint32_t>(PrevIndex[i]) * rowBytes;
    const uint32_t down = static_cast<uint32_t>(NextIndex[i]) * rowBytes;
    const auto bit = [](uint32_t rowStart, uint32_t column) {
        return (uint32_t{BitLattice[rowStart + column / 8]} >> (column % 8)) & 1u;
    };
    const uint32_t index = bit(row, static_cast<uint32_t>(PrevIndex[j])) | bit(row, j) << 1 |
                           bit(row, static_cast<uint32_t>(NextIndex[j])) << 2 | (bit(up, j) + bit(down, j)) << VerticalShift;
    const uint32_t flip = static_cast<uint32_t>(FlipMask(variate, FlipThreshold[index]));
    BitLattice[row + j / 8] ^= static_cast<uint8_t>((1u << (j % 8)) & flip);
    return index ^ flip;
}

// Rows a kernel may read instead of BitLattice's at small sides, where a
// site on the lattice's edge would be an eighth of the attempts and more:
// row[i] holds spins 0 ... L - 1 of row i at bits 0 ... L - 1 and, from bit
// L on, spins 0, 1, ... once more, as many as the word has room for (two at
// least), so that the left, self and right spins of site (i, j) are always
// bits s, s + 1 and s + 2 of row[i], s = (j - 1) mod L, and its spin is bit
// j and, where the word has room for it, bit j + L.
// up[i] and down[i] are the neighbouring rows.
constexpr int MaxWrappedSide = 62;   // a row and copies of its first two spins fit one 64-bit word
struct WrappedRows {
    uint64_t row[MaxWrappedSide];
    uint8_t up[MaxWrappedSide];
    uint8_t down[MaxWrappedSide];
};
extern WrappedRows Wrapped;
// BitLattice (rows of one word at every side up to 64) -> Wrapped, and back.
// Contract: side <= MaxWrappedSide.
void WrapRows(int side);
void UnwrapRows(int side);

// A kernel makes all the attempts of one sweep of a lattice of that shape on
// BitLattice (packed, with FlipThreshold built) and returns the number of
// flips.
uint64_t SweepAttemptsPortable(const SweepShape& shape);
#if defined(__x86_64__)
#define ISING_HAVE_AVX2_SWEEP 1
uint64_t SweepAttemptsAvx2(const SweepShape& shape);
// indices[k] = draws[k] mod L, eight at a time as the AVX2 kernel reduces
// its draws: for the tests of that reduction. Contract: count % 8 == 0,
// draws below 2^31, the processor has AVX2.
void SiteIndicesAvx2(const uint32_t* draws, uint32_t* indices, int count, const SiteDivisor& divisor);
#endif

enum class SweepKernel { Portable, Avx2 };
// The faster kernel this processor has: Avx2 when it has AVX2, BMI1 and
// BMI2, else Portable. Sweep uses it from program start and after
// ResetSimulationState, unless UseSweepKernel chose the other.
SweepKernel BestSweepKernel();
// Makes Sweep use kernel from now on (for tests, benchmarks and ising-batch's
// ISING_SWEEP_KERNEL); false, and no change, if the processor lacks it.
bool UseSweepKernel(SweepKernel kernel);
