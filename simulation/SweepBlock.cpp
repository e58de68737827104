#include "SweepBlock.h"

#include "BitLattice.h"
#include "SpinLattice.h"

#include <cmath>

uint32_t FlipThreshold[FlipThresholdCount];

namespace {
uint32_t ThresholdFor(double acceptance)
{
    constexpr double drawRange = 2147483648.0;   // 2^31
    const double scaled = acceptance * drawRange;
    if (scaled >= drawRange)
        return static_cast<uint32_t>(drawRange);
    return scaled > 0.0 ? static_cast<uint32_t>(std::ceil(scaled)) : 0;
}

using SweepAttempts = uint64_t (*)(const SweepShape&);

SweepAttempts AttemptsFor(SweepKernel kernel)
{
#ifdef ISING_HAVE_AVX2_SWEEP
    if (kernel == SweepKernel::Avx2)
        return SweepAttemptsAvx2;
#endif
    (void)kernel;
    return SweepAttemptsPortable;
}

SweepAttempts CurrentAttempts = AttemptsFor(BestSweepKernel());
}  // namespace

void BuildFlipThresholds()
{
    for (int index = 0; index < FlipThresholdCount; ++index) {
        const int self = (index >> 1) & 1;
        const int ups = (index & 1) + ((index >> 2) & 1) + (index >> VerticalShift);
        const int sigma = 2 * self - 1;
        const int k = 2 * sigma * (2 * ups - 4) + AcceptTableCentre;
        FlipThreshold[index] = ThresholdFor(AcceptTable[self][k]);
    }
}

SweepShape SweepShapeFor(int side)
{
    return {side, BitRowBytesFor(side), side * side, SiteDivisorFor(side)};
}

int64_t RunEdgeAttempt(int32_t i, int32_t j, uint32_t variate, uint32_t& index)
{
    index = SpinBit(i, PrevIndex[j]) | SpinBit(i, j) << 1 | SpinBit(i, NextIndex[j]) << 2 |
            (SpinBit(PrevIndex[i], j) + SpinBit(NextIndex[i], j)) << VerticalShift;
    const int64_t flip = FlipMask(variate, FlipThreshold[index]);
    BitLattice[i * BitRowBytes + j / 8] ^= static_cast<uint8_t>((1u << (j % 8)) & static_cast<uint32_t>(flip));
    return flip;
}

SweepKernel BestSweepKernel()
{
#ifdef ISING_HAVE_AVX2_SWEEP
    __builtin_cpu_init();   // may run before main, from a static initialiser
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt"))
        return SweepKernel::Avx2;
#endif
    return SweepKernel::Portable;
}

bool UseSweepKernel(SweepKernel kernel)
{
    if (kernel == SweepKernel::Avx2 && BestSweepKernel() != SweepKernel::Avx2)
        return false;
    CurrentAttempts = AttemptsFor(kernel);
    return true;
}

void Sweep()
{
    BuildFlipThresholds();
    PackLattice();
    const uint64_t flips = CurrentAttempts(SweepShapeFor(LatticeSideInUse()));
    UnpackLattice();
    AcceptedFlipCount += flips;
}
