/*
 * Runs one sweep with a fixed-side kernel: thresholds are built and copied, the lattice is packed
 * into bits, the attempts run on those bits, and the result is unpacked.
 */
#include "FixedSideKernels.h"

#include "BitLattice.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

static_assert(BitRowBytesFor(FixedSide) == FixedRowBytes, "the bit copy's rows at 250 are as they were");

int64_t FixedThreshold[24];

int64_t FixedSideEdgeAttempt(int32_t i, int32_t j, uint32_t variate, uint32_t& index)
{
    const auto spinBit = [](int32_t row, int32_t column) {
        return (BitLattice[row * FixedRowBytes + column / 8] >> (column % 8)) & 1u;
    };
    // Bits 0 to 2 hold left, self and right; above them goes the count of up spins among the two
    // vertical neighbours, 0 to 2.
    index = spinBit(i, PrevIndex[j]) | spinBit(i, j) << 1 | spinBit(i, NextIndex[j]) << 2 |
            (spinBit(PrevIndex[i], j) + spinBit(NextIndex[i], j)) << VerticalShift;
    // All ones if the spin flips, else 0, so it serves as the mask for the XOR below.
    const int64_t flip = -static_cast<int64_t>(uint64_t{variate} < static_cast<uint64_t>(FixedThreshold[index]));
    BitLattice[i * FixedRowBytes + j / 8] ^= static_cast<uint8_t>((1u << (j % 8)) & static_cast<uint32_t>(flip));
    return flip;
}

bool FixedSideSweep(bool avx2)
{
#ifdef ISING_HAVE_AVX2_SWEEP
    // Refused before any state is touched.
    if (avx2 && BestSweepKernel() != SweepKernel::Avx2)
        return false;
#else
    if (avx2)
        return false;
#endif
    BuildFlipThresholds();
    for (int k = 0; k < FlipThresholdCount; ++k)
        FixedThreshold[k] = FlipThreshold[k];
    PackLattice();
#ifdef ISING_HAVE_AVX2_SWEEP
    const uint64_t flips = avx2 ? FixedSideAttemptsAvx2() : FixedSideAttemptsPortable();
#else
    const uint64_t flips = FixedSideAttemptsPortable();
#endif
    UnpackLattice();
    AcceptedFlipCount += flips;
    return true;
}
