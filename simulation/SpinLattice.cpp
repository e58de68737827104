#include "SpinLattice.h"

#include "RandomStream.h"
#include "WindowOperations.h"

#include <algorithm>
#include <cmath>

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
    for (int32_t i = 0; i < LatticeSide; ++i) {
        for (int32_t j = 0; j < LatticeSide; ++j) {
            const Spin spin = static_cast<Spin>(NextRandom() % 2);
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
// Sweep works on blocks of attempts, in three passes over each block:
//  1. all draws of the block at once (NextRandomBlock);
//  2. the site indices, draw mod 250, for every draw (a loop the compiler
//     vectorises; the variates' residues are computed too and not used);
//  3. the attempts, in order, with table lookups only and no branch on the
//     outcome; the visible flips are marked in a bit mask and handed to the
//     painter, in order, after the block.
// The draws, flips and painter calls are those of TrySpinFlip, one by one.
constexpr int AttemptsPerBlock = 2048;   // multiple of 64; 3 x 2048 draws fit the table
constexpr int DrawsPerAttempt = 3;
constexpr int DrawsPerBlock = AttemptsPerBlock * DrawsPerAttempt;
constexpr int NeighbourCounts = 5;       // neighbours equal to 1: 0 ... 4
constexpr int MaskBits = 64;

int32_t BlockDraws[DrawsPerBlock];
uint16_t BlockResidues[DrawsPerBlock];                  // draw mod LatticeSide
uint64_t BlockPaintMask[AttemptsPerBlock / MaskBits];   // bit a: attempt a flipped a visible cell
uint64_t BlockFlippedSpin[AttemptsPerBlock / MaskBits]; // bit a: 1 - the spin attempt a found
int32_t NextRowStart[LatticeSide];                      // NextIndex[i] * LatticeSide
int32_t PrevRowStart[LatticeSide];                      // PrevIndex[i] * LatticeSide
// FlipThreshold[s * 5 + n]: a flip of spin s with n neighbours equal to 1
// is taken iff its variate draw r < FlipThreshold. Since r * 2^-31 is exact,
// u < A is the same as r < ceil(A * 2^31), which fits in 32 bits.
uint32_t FlipThreshold[2 * NeighbourCounts];

void PrepareSweepTables()
{
    for (int k = 0; k < LatticeSide; ++k) {
        NextRowStart[k] = NextIndex[k] * LatticeSide;
        PrevRowStart[k] = PrevIndex[k] * LatticeSide;
    }
    for (int s = 0; s < 2; ++s)
        for (int n = 0; n < NeighbourCounts; ++n) {
            const int sigma = 2 * s - 1;
            const int k = 2 * sigma * (2 * n - 4) + AcceptTableCentre;
            FlipThreshold[s * NeighbourCounts + n] = static_cast<uint32_t>(std::ceil(AcceptTable[k] * 2147483648.0));
        }
}

__attribute__((target_clones("avx2", "default")))
void ComputeResidues(const int32_t* __restrict draws, uint16_t* __restrict residues, int count)
{
    for (int k = 0; k < count; ++k)
        residues[k] = static_cast<uint16_t>(static_cast<uint32_t>(draws[k]) % LatticeSide);
}

// Attempts [0, attempts) of the block; returns the flips accepted.
uint32_t RunBlock(int attempts)
{
    Spin* const cells = &Lattice[0][0];
    const uint32_t* const threshold = FlipThreshold;
    uint32_t accepted = 0;
    for (int first = 0; first < attempts; first += MaskBits) {
        const uint16_t* residue = BlockResidues + first * DrawsPerAttempt;
        const int32_t* draw = BlockDraws + first * DrawsPerAttempt;
        const int count = std::min(MaskBits, attempts - first);
        uint64_t acceptMask = 0;
        uint64_t visibleMask = 0;
        uint64_t flippedSpin = 0;
        for (int bit = 0; bit < count; ++bit, residue += DrawsPerAttempt, draw += DrawsPerAttempt) {
            const uint32_t i = residue[0];
            const uint32_t j = residue[1];
            const auto r = static_cast<uint32_t>(draw[2]);
            Spin* const cell = cells + i * LatticeSide + j;
            const uint32_t s = static_cast<uint16_t>(*cell);
            uint32_t ups;
            if (__builtin_expect(i - 1 < LatticeSide - 2 && j - 1 < LatticeSide - 2, 1))
                ups = static_cast<uint32_t>(cell[LatticeSide] + cell[-LatticeSide] + cell[1] + cell[-1]);
            else
                ups = static_cast<uint32_t>(cells[NextRowStart[i] + j] + cells[PrevRowStart[i] + j] +
                                            cells[i * LatticeSide + NextIndex[j]] + cells[i * LatticeSide + PrevIndex[j]]);
            const uint64_t accept = r < threshold[s * NeighbourCounts + ups];
            *cell = static_cast<Spin>(s ^ accept);
            acceptMask |= accept << bit;
            visibleMask |= static_cast<uint64_t>((i < VisibleSide) & (j < VisibleSide)) << bit;
            flippedSpin |= static_cast<uint64_t>(s ^ 1) << bit;
        }
        accepted += static_cast<uint32_t>(__builtin_popcountll(acceptMask));
        BlockPaintMask[first / MaskBits] = acceptMask & visibleMask;
        BlockFlippedSpin[first / MaskBits] = flippedSpin;
    }
    return accepted;
}

// The block's visible flips, in order, each with the spin it stored (a cell
// flipped twice in the block is painted twice).
void PaintBlock(int attempts)
{
    for (int word = 0; word * MaskBits < attempts; ++word)
        for (uint64_t mask = BlockPaintMask[word]; mask != 0; mask &= mask - 1) {
            const int bit = __builtin_ctzll(mask);
            const int a = word * MaskBits + bit;
            PaintCellOperation(BlockResidues[a * DrawsPerAttempt], BlockResidues[a * DrawsPerAttempt + 1],
                               static_cast<Spin>((BlockFlippedSpin[word] >> bit) & 1));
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
        ComputeResidues(BlockDraws, BlockResidues, attempts * DrawsPerAttempt);
        accepted += RunBlock(attempts);
        PaintBlock(attempts);
    }
    AcceptedFlipCount += accepted;
}
