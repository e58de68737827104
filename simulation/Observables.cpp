#include "Observables.h"

#include "BitLattice.h"
#include "LittleEndian.h"
#include "SpinLattice.h"

namespace {
constexpr int WordBits = 64;
constexpr int MaxWordsPerRow = MaxBitRowBytes / BitWordBytes;   // 16
constexpr int PairsPerSite = 2;                                  // the right and the lower neighbour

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

// Counts on the packed rows of that side (bits past the side of a row are
// 0, as packed): a pair differs where the XOR of the two spins' bits is 1.
ISING_COUNT_CLONES
BitCounts CountPackedLattice(int side)
{
    const int words = BitRowBytes / BitWordBytes;
    const int lastWordBits = side - WordBits * (words - 1);   // 1 ... 64
    const uint64_t lastWordPairs = (uint64_t{1} << (lastWordBits - 1)) - 1;   // spins with a right neighbour in the word
    int32_t ones = 0;
    int32_t unlike = 0;
    for (int i = 0; i < side; ++i) {
        const int below = i + 1 == side ? 0 : i + 1;
        uint64_t row[MaxWordsPerRow];
        uint64_t next[MaxWordsPerRow];
        for (int k = 0; k < words; ++k) {
            row[k] = LoadLittle64(BitLattice + i * BitRowBytes + BitWordBytes * k);
            next[k] = LoadLittle64(BitLattice + below * BitRowBytes + BitWordBytes * k);
        }
        for (int k = 0; k < words; ++k) {
            ones += __builtin_popcountll(row[k]);
            unlike += __builtin_popcountll(row[k] ^ next[k]);
            // Spin j against spin j + 1, up to the last but one spin.
            const bool last = k + 1 == words;
            const uint64_t right = row[k] >> 1 | (last ? 0 : row[k + 1] << 63);
            const uint64_t valid = last ? lastWordPairs : ~uint64_t{0};
            unlike += __builtin_popcountll((row[k] ^ right) & valid);
        }
        // The last spin against spin 0, across the periodic edge.
        unlike += static_cast<int32_t>(((row[words - 1] >> (lastWordBits - 1)) ^ row[0]) & 1);
    }
    return {ones, unlike};
}
}  // namespace

LatticeMeasures MeasureLattice()
{
    PackLattice();
    const int side = LatticeSideInUse();
    const int32_t sites = side * side;
    const BitCounts counts = CountPackedLattice(side);
    // The sum of s * s' over the pairs: +1 for each like pair, -1 for each
    // unlike one, an integer as the sum over sites was; so the same double.
    const int64_t bondSum = int64_t{PairsPerSite} * sites - 2 * int64_t{counts.unlikePairs};
    LatticeMeasures measures;
    measures.ones = counts.ones;
    measures.energyPerSpin = -CouplingJ * static_cast<double>(bondSum) / sites;
    measures.magnetisationPerSpin = static_cast<double>(2 * counts.ones - sites) / sites;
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
