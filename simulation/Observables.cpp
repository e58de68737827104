#include "Observables.h"

#include "BitLattice.h"
#include "LittleEndian.h"
#include "SpinLattice.h"

namespace {
constexpr int WordsPerRow = BitRowBytes / 8;                     // 4 words hold a row's 250 bits
constexpr int LastWordBits = LatticeSide - 64 * (WordsPerRow - 1);   // 58: bits 192 ... 249
constexpr int PairsPerSite = 2;                                  // the right and the lower neighbour
static_assert(BitRowBytes % 8 == 0 && LastWordBits > 0 && LastWordBits < 64, "a row is 3 whole words and part of a 4th");

// Where the processor may lack a popcount instruction (x86-64 before it),
// the count below is built twice and the form for this processor picked when
// the program loads.
#if defined(__x86_64__)
#define ISING_COUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define ISING_COUNT_CLONES
#endif

struct BitCounts {
    int32_t ones;
    int32_t unlikePairs;   // nearest-neighbour pairs with different spins
};

// Counts on the packed rows (bits past 249 of a row are 0, as packed): a
// pair differs where the XOR of the two spins' bits is 1.
ISING_COUNT_CLONES
BitCounts CountPackedLattice()
{
    int32_t ones = 0;
    int32_t unlike = 0;
    for (int i = 0; i < LatticeSide; ++i) {
        const int below = i + 1 == LatticeSide ? 0 : i + 1;
        uint64_t row[WordsPerRow];
        uint64_t next[WordsPerRow];
        for (int k = 0; k < WordsPerRow; ++k) {
            row[k] = LoadLittle64(BitLattice + i * BitRowBytes + 8 * k);
            next[k] = LoadLittle64(BitLattice + below * BitRowBytes + 8 * k);
        }
        for (int k = 0; k < WordsPerRow; ++k) {
            ones += __builtin_popcountll(row[k]);
            unlike += __builtin_popcountll(row[k] ^ next[k]);
            // Spin j against spin j + 1, for j up to 248.
            const uint64_t right = row[k] >> 1 | (k + 1 < WordsPerRow ? row[k + 1] << 63 : 0);
            const uint64_t valid = k + 1 < WordsPerRow ? ~uint64_t{0} : (uint64_t{1} << (LastWordBits - 1)) - 1;
            unlike += __builtin_popcountll((row[k] ^ right) & valid);
        }
        // Spin 249 against spin 0, across the periodic edge.
        unlike += static_cast<int32_t>(((row[WordsPerRow - 1] >> (LastWordBits - 1)) ^ row[0]) & 1);
    }
    return {ones, unlike};
}
}  // namespace

LatticeMeasures MeasureLattice()
{
    PackLattice();
    const BitCounts counts = CountPackedLattice();
    // The sum of s * s' over the pairs: +1 for each like pair, -1 for each
    // unlike one, an integer as the sum over sites was; so the same double.
    const int64_t bondSum = int64_t{PairsPerSite} * SiteCount - 2 * int64_t{counts.unlikePairs};
    LatticeMeasures measures;
    measures.ones = counts.ones;
    measures.energyPerSpin = -CouplingJ * static_cast<double>(bondSum) / SiteCount;
    measures.magnetisationPerSpin = static_cast<double>(2 * counts.ones - SiteCount) / SiteCount;
    return measures;
}

int32_t CountOnes()
{
    return MeasureLattice().ones;
}

double EnergyPerSpin()
{
    return MeasureLattice().energyPerSpin;
}

double MagnetisationPerSpin()
{
    return MeasureLattice().magnetisationPerSpin;
}
