/*
 * Runs one sweep over the lattice through a function pointer to the chosen kernel. The thresholds
 * and the packed lattice must be ready before the kernel is called, and its flips reach Lattice
 * only when the result is unpacked. The wrapping helpers give small sides a second row form,
 * copied from BitLattice and back.
 */
#include "SweepBlock.h"

#include "BitLattice.h"
#include "SpinLattice.h"

#include <cmath>
#include <cstring>

uint32_t FlipThreshold[FlipThresholdCount];

namespace {
uint32_t ThresholdFor(double acceptance)
{
    constexpr double drawRange = 2147483648.0;   // 2^31
    const double scaled = acceptance * drawRange;
    // Tested before the cast, so a huge or infinite acceptance is never converted to an integer.
    // Draws stay below 2^31, so this threshold accepts them all.
    if (scaled >= drawRange)
        return static_cast<uint32_t>(drawRange);
    // NaN fails both comparisons and ends as 0. Rounding up keeps the test exact: 0.5 gives 2^30,
    // and any tiny positive acceptance gives 1, so draw 0 still flips.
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

namespace {
// The table FlipThreshold was last built from: a sweep at a small side
// would otherwise spend a tenth of its time building the same thresholds.
double ThresholdsBuiltFrom[2][AcceptTableSize];
bool ThresholdsBuilt = false;
}  // namespace

void BuildFlipThresholds()
{
    // Compared as bytes: NaN entries and signed zeros count as they are stored.
    if (ThresholdsBuilt && std::memcmp(ThresholdsBuiltFrom, AcceptTable, sizeof AcceptTable) == 0)
        return;
    std::memcpy(ThresholdsBuiltFrom, AcceptTable, sizeof AcceptTable);
    ThresholdsBuilt = true;
    for (int index = 0; index < FlipThresholdCount; ++index) {
        const int self = (index >> 1) & 1;
        const int ups = (index & 1) + ((index >> 2) & 1) + (index >> VerticalShift);
        const int sigma = 2 * self - 1;
        // Index 23 has self = 1 and ups = 4, so sigma = 1 and k = AcceptTableCentre + 8.
        const int k = 2 * sigma * (2 * ups - 4) + AcceptTableCentre;
        FlipThreshold[index] = ThresholdFor(AcceptTable[self][k]);
    }
}

WrappedRows Wrapped;

void WrapRows(int side)
{
    for (int i = 0; i < side; ++i) {
        const uint64_t spins = LoadLittle64(BitLattice + i * BitRowBytes);
        // With side 3, spins 101 become 101101; copies beyond bit 63 are shifted out.
        Wrapped.row[i] = spins | spins << side;
        Wrapped.up[i] = static_cast<uint8_t>(PrevIndex[i]);
        Wrapped.down[i] = static_cast<uint8_t>(NextIndex[i]);
    }
}

void UnwrapRows(int side)
{
    const uint64_t spins = (uint64_t{1} << side) - 1;   // the copies dropped
    for (int i = 0; i < side; ++i)
        StoreLittle64(BitLattice + i * BitRowBytes, Wrapped.row[i] & spins);
}

SweepShape SweepShapeFor(int side)
{
    return {side, BitRowBytesFor(side), side * side, SiteDivisorFor(side)};
}

SweepKernel BestSweepKernel()
{
#ifdef ISING_HAVE_AVX2_SWEEP
    __builtin_cpu_init();   // may run before main, from a static initialiser
    // These are the features the AVX2 kernel's functions are compiled for.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt"))
        return SweepKernel::Avx2;
#endif
    return SweepKernel::Portable;
}

bool UseSweepKernel(SweepKernel kernel)
{
    // Refused before the pointer changes, so the current kernel stays in use.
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
