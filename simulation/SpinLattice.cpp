#include "SpinLattice.h"

#include "RandomStream.h"
#include "WindowOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

Spin Lattice[LatticeSide][LatticeSide];
int32_t NextIndex[LatticeSide];
int32_t PrevIndex[LatticeSide];
double AcceptTable[AcceptTableSize];
uint64_t AcceptedFlipCount;

namespace {
constexpr double UniformScale = 1.0 / 2147483648.0;   // 2^-31, exact
constexpr int AcceptTableCentre = 8;

inline bool IsVisible(int32_t i, int32_t j)
{
    return i < VisibleSide && j < VisibleSide;
}
}  // namespace

void BuildNeighbourTables()
{
    for (int k = 0; k < LatticeSide; ++k) {
        NextIndex[k] = k + 1;
        PrevIndex[k] = k - 1;
    }
    NextIndex[LatticeSide - 1] = 0;
    PrevIndex[0] = LatticeSide - 1;
}

void FillStartConfiguration()
{
    int32_t rowDraws[LatticeSide];   // one draw per site of row i, in order
    for (int32_t i = 0; i < LatticeSide; ++i) {
        NextRandomBlock(rowDraws, LatticeSide);
        for (int32_t j = 0; j < LatticeSide; ++j) {
            const Spin spin = static_cast<Spin>(rowDraws[j] % 2);
            Lattice[i][j] = spin;
            if (IsVisible(i, j))
                PaintCellOperation(i, j, spin);
        }
    }
}

void BuildAcceptTable()
{
    for (int k = 0; k < AcceptTableSize; ++k) {
        const double energyChange = (k - AcceptTableCentre) * CouplingJ;
        AcceptTable[k] = 1.0 / (1.0 + std::exp(energyChange * InverseTemperature));
    }
}

void TrySpinFlip()
{
    const int32_t i = NextRandom() % LatticeSide;
    const int32_t j = NextRandom() % LatticeSide;
    const Spin s = Lattice[i][j];
    const int sigma = 2 * s - 1;
    const int neighbourSum = (2 * Lattice[NextIndex[i]][j] - 1) + (2 * Lattice[i][NextIndex[j]] - 1) +
                             (2 * Lattice[PrevIndex[i]][j] - 1) + (2 * Lattice[i][PrevIndex[j]] - 1);
    const int k = 2 * sigma * neighbourSum + AcceptTableCentre;
    const double u = NextRandom() * UniformScale;
    if (u < AcceptTable[k]) {
        const Spin flipped = static_cast<Spin>(1 - s);
        Lattice[i][j] = flipped;
        ++AcceptedFlipCount;
        if (IsVisible(i, j))
            PaintCellOperation(i, j, flipped);
    }
}

namespace {
// Sweep works on blocks of attempts, in four passes over each block:
//  1. all draws of the block at once (NextRandomBlock);
//  2. each attempt's site, i * 250 + j with i and j the draws mod 250, and
//     whether it is away from the edges and visible (a loop the compiler
//     vectorises);
//  3. the attempts, in order, with table lookups only and no branch on the
//     outcome, each leaving a byte that says whether it flipped a visible
//     cell and to what;
//  4. those visible flips handed to the painter, in order.
// The draws, flips and painter calls are those of TrySpinFlip, one by one;
// the painter is called before Sweep returns, only later within it.
constexpr int AttemptsPerBlock = 2048;   // 3 x 2048 draws fit in the table's history
constexpr int DrawsPerAttempt = 3;
constexpr int DrawsPerBlock = AttemptsPerBlock * DrawsPerAttempt;
constexpr int NeighbourCounts = 5;       // neighbours equal to 1: 0 ... 4
constexpr uint8_t PaintedFlag = 2;       // in BlockPaint: bit 1 painted, bit 0 the spin stored
constexpr int PaintScanWidth = 16;       // BlockPaint bytes tested at once

int32_t BlockDraws[DrawsPerBlock];
// Per attempt: site | InsideFlag | visible << VisibleShift (sites are below 2^16).
uint32_t BlockSites[AttemptsPerBlock];
constexpr uint32_t SiteMask = 0xFFFF;
constexpr uint32_t InsideFlag = 1u << 16;    // 1 <= i, j <= 248: no neighbour across an edge
constexpr int VisibleShift = 17;
uint8_t BlockPaint[AttemptsPerBlock + PaintScanWidth]; // per attempt; padded for the scan
// FlipThreshold[s * 5 + n]: a flip of spin s with n neighbours equal to 1
// is taken iff its variate draw r < FlipThreshold. Since r * 2^-31 is exact,
// u < A is the same as r < ceil(A * 2^31) for 0 <= A <= 1; A above 1 takes
// every flip (r < 2^31) and A below 0 (or NaN) none.
uint32_t FlipThreshold[2 * NeighbourCounts];

uint32_t ThresholdFor(double acceptance)
{
    constexpr double drawRange = 2147483648.0;   // 2^31
    const double scaled = acceptance * drawRange;
    if (scaled >= drawRange)
        return static_cast<uint32_t>(drawRange);
    return scaled > 0.0 ? static_cast<uint32_t>(std::ceil(scaled)) : 0u;
}

void PrepareSweepTables()
{
    for (int s = 0; s < 2; ++s)
        for (int n = 0; n < NeighbourCounts; ++n) {
            const int sigma = 2 * s - 1;
            const int k = 2 * sigma * (2 * n - 4) + AcceptTableCentre;
            FlipThreshold[s * NeighbourCounts + n] = ThresholdFor(AcceptTable[k]);
        }
}

__attribute__((target_clones("avx2", "default")))
void ComputeSites(const int32_t* __restrict draws, uint32_t* __restrict sites, int attempts)
{
    for (int a = 0; a < attempts; ++a) {
        const uint32_t i = static_cast<uint32_t>(draws[a * DrawsPerAttempt]) % LatticeSide;
        const uint32_t j = static_cast<uint32_t>(draws[a * DrawsPerAttempt + 1]) % LatticeSide;
        const uint32_t inside = (i - 1 < LatticeSide - 2) & (j - 1 < LatticeSide - 2);
        const uint32_t visible = (i < VisibleSide) & (j < VisibleSide);
        sites[a] = (i * LatticeSide + j) | (inside * InsideFlag) | (visible << VisibleShift);
    }
}

// Neighbours equal to 1 of a site on an edge, some of them across it.
uint32_t EdgeUpNeighbours(const Spin* cells, uint32_t site)
{
    const uint32_t i = site / LatticeSide;
    const uint32_t j = site % LatticeSide;
    return static_cast<uint32_t>(cells[NextIndex[i] * LatticeSide + j] + cells[PrevIndex[i] * LatticeSide + j] +
                                 cells[i * LatticeSide + NextIndex[j]] + cells[i * LatticeSide + PrevIndex[j]]);
}

// The block's attempts, in order; returns the flips accepted.
uint32_t RunBlock(int attempts)
{
    Spin* const cells = &Lattice[0][0];
    const uint32_t* packed = BlockSites;
    const int32_t* draw = BlockDraws;
    uint32_t accepted = 0;
    for (uint8_t* paint = BlockPaint; paint != BlockPaint + attempts; ++paint, ++packed, draw += DrawsPerAttempt) {
        const uint32_t site = *packed & SiteMask;
        Spin* const cell = cells + site;
        const uint32_t s = static_cast<uint16_t>(*cell);
        uint32_t ups;
        if (__builtin_expect((*packed & InsideFlag) != 0, 1)) {
            // One load brings cell[-1], cell[0], cell[1] and cell[2] as four
            // 16-bit fields of 0 or 1: adding the upper half to the lower
            // sums left and right without carries.
            uint64_t row;
            std::memcpy(&row, cell - 1, sizeof row);
            ups = static_cast<uint32_t>(((row + (row >> 32)) & 0xFFFFu) + cell[LatticeSide] + cell[-LatticeSide]);
        } else {
            ups = EdgeUpNeighbours(cells, site);
        }
        const uint32_t accept = static_cast<uint32_t>(draw[2]) < FlipThreshold[s * NeighbourCounts + ups];
        const uint32_t stored = s ^ accept;
        *cell = static_cast<Spin>(stored);
        accepted += accept;
        *paint = static_cast<uint8_t>((accept & (*packed >> VisibleShift)) * PaintedFlag | stored);
    }
    return accepted;
}

// Bit k set iff codes[k] has PaintedFlag, for k < PaintScanWidth.
inline uint32_t PaintedMask(const uint8_t* codes)
{
#ifdef __SSE2__
    const __m128i flag = _mm_set1_epi8(static_cast<char>(PaintedFlag));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, flag), flag)));
#else
    uint32_t mask = 0;
    for (int k = 0; k < PaintScanWidth; ++k)
        mask |= static_cast<uint32_t>((codes[k] & PaintedFlag) != 0) << k;
    return mask;
#endif
}

void PaintBlock(int attempts)
{
    for (int first = 0; first < attempts; first += PaintScanWidth) {
        uint32_t painted = PaintedMask(BlockPaint + first);
        if (attempts - first < PaintScanWidth)
            painted &= (1u << (attempts - first)) - 1;
        for (; painted != 0; painted &= painted - 1) {
            const int a = first + __builtin_ctz(painted);
            const uint32_t site = BlockSites[a] & SiteMask;
            PaintCellOperation(static_cast<int32_t>(site / LatticeSide), static_cast<int32_t>(site % LatticeSide),
                               static_cast<Spin>(BlockPaint[a] & 1));
        }
    }
}
}  // namespace

void Sweep()
{
    PrepareSweepTables();
    uint64_t accepted = 0;
    for (int done = 0; done < AttemptsPerSweep; done += AttemptsPerBlock) {
        const int attempts = std::min(AttemptsPerBlock, AttemptsPerSweep - done);
        NextRandomBlock(BlockDraws, attempts * DrawsPerAttempt);
        ComputeSites(BlockDraws, BlockSites, attempts);
        accepted += RunBlock(attempts);
        PaintBlock(attempts);
    }
    AcceptedFlipCount += accepted;
}
