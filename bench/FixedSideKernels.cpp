#include "FixedSideKernels.h"

#include "BitLattice.h"
#include "SpinLattice.h"
#include "SweepBlock.h"

static_assert(BitRowBytesFor(FixedSide) == FixedRowBytes, "the bit copy's rows at 250 are as they were");

int64_t FixedThreshold[24];

bool FixedSideSweep(bool avx2)
{
#ifdef ISING_HAVE_AVX2_SWEEP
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
