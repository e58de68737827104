// The plain C++ kernel for the window's side alone, as it was
// (FixedSideKernels.h): only the names of its constants and entry point
// differ.
//
// The site stages are simple loops over short arrays that the compiler vectorises (SSE2 on
// x86-64, NEON on arm64); the attempts themselves run in order, with table
// lookups only and no branch on the outcome. Nothing here depends on byte
// order: the bit copy is read and written through its little-endian helpers.
#include "FixedSideKernels.h"
#include "SweepBlock.h"

#include "BitLattice.h"
#include "RandomStream.h"
#include "SpinLattice.h"
#include "WindowOperations.h"

#include <algorithm>

namespace {
// Attempts per block: the block's draws, sites and outcomes (4 KB) stay in
// the first-level cache with the bit copy while the stream's table (64 KB)
// passes through it; blocks from 96 to 192 measured alike, 64 and 256 on
// slower.
constexpr int PortableBlock = 128;
constexpr int AttemptsPerGroup = 8;        // the visible flips are listed eight attempts at a time
constexpr int DrawsPerSplit = 4;           // attempts whose draws are split apart in one step
constexpr uint16_t EdgeShift = 8;          // in shift[]: the site is on an edge
constexpr int FlippedShift = 7;            // an outcome's top bit: whether the spin flipped
constexpr uint16_t SelfBit = 2;            // the site's own bit in a window read from its left neighbour
static_assert(PortableBlock % AttemptsPerGroup == 0 && FixedAttempts % DrawsPerSplit == 0,
              "every block is split in whole steps");

// One block. Attempt a's site is (row[a], column[a]). For an interior site
// offset[a] is the byte of BitLattice holding its left neighbour and
// shift[a] (0 ... 7) that neighbour's bit in the 16-bit window read there;
// for a site on an edge shift[a] = EdgeShift. outcome[a] is, after the run,
// the attempt's FixedThreshold index (below 32) if the spin stayed, and the
// index's complement if it flipped: the top bit tells which, and bit 1 is
// then the spin the site now has.
struct PortableBlockData {
    int32_t draws[PortableBlock * DrawsPerAttempt];
    uint32_t rowDraws[PortableBlock];
    uint32_t columnDraws[PortableBlock];
    uint16_t row[PortableBlock];
    uint16_t column[PortableBlock];
    uint16_t offset[PortableBlock];
    uint16_t shift[PortableBlock];
    uint8_t visible[PortableBlock];
    uint8_t outcome[PortableBlock];
    uint16_t painted[PortableBlock + AttemptsPerGroup];   // attempt numbers; room for a group's stores past the last
};
PortableBlockData Block;

// For each 8-bit mask of attempts in a group: how many bits are set, and
// the positions of the set bits in order (then zeros).
struct GroupListing {
    uint8_t count[256];
    uint16_t position[256][AttemptsPerGroup];
};
constexpr GroupListing BuildGroupListing()
{
    GroupListing listing{};
    for (int mask = 0; mask < 256; ++mask) {
        int k = 0;
        for (int b = 0; b < AttemptsPerGroup; ++b)
            if ((mask >> b) & 1)
                listing.position[mask][k++] = static_cast<uint16_t>(b);
        listing.count[mask] = static_cast<uint8_t>(k);
    }
    return listing;
}
constexpr GroupListing Listing = BuildGroupListing();

// The row and column draws apart, four attempts at a time (a shape that
// compilers vectorise as whole loads and shuffles). attempts % 4 == 0.
void SplitDraws(const int32_t* __restrict draws, uint32_t* __restrict rowDraws, uint32_t* __restrict columnDraws,
                int attempts)
{
    for (int a = 0; a < attempts; a += DrawsPerSplit) {
        const int32_t* const d = draws + a * DrawsPerAttempt;
        rowDraws[a] = static_cast<uint32_t>(d[0]);
        columnDraws[a] = static_cast<uint32_t>(d[1]);
        rowDraws[a + 1] = static_cast<uint32_t>(d[3]);
        columnDraws[a + 1] = static_cast<uint32_t>(d[4]);
        rowDraws[a + 2] = static_cast<uint32_t>(d[6]);
        columnDraws[a + 2] = static_cast<uint32_t>(d[7]);
        rowDraws[a + 3] = static_cast<uint32_t>(d[9]);
        columnDraws[a + 3] = static_cast<uint32_t>(d[10]);
    }
}

// r mod 250 as r - 250 (r / 250) in 16 bits: the remainder is below 250, so
// the low 16 bits of both terms suffice, which vectorises in fewer steps.
inline uint16_t SiteIndex(uint32_t r)
{
    const uint32_t quotient = r / FixedSide;
    return static_cast<uint16_t>(static_cast<uint16_t>(r) - static_cast<uint16_t>(quotient) * FixedSide);
}

void SitesFromDraws(const uint32_t* __restrict rowDraws, const uint32_t* __restrict columnDraws,
                    uint16_t* __restrict row, uint16_t* __restrict column, int attempts)
{
    for (int a = 0; a < attempts; ++a) {
        row[a] = SiteIndex(rowDraws[a]);
        column[a] = SiteIndex(columnDraws[a]);
    }
}

void PlaceSites(const uint16_t* __restrict row, const uint16_t* __restrict column, uint16_t* __restrict offset,
                uint16_t* __restrict shift, int attempts)
{
    for (int a = 0; a < attempts; ++a) {
        const uint16_t i = row[a];
        const uint16_t left = static_cast<uint16_t>(column[a] - 1);
        const bool edge = (static_cast<uint16_t>(i - 1) > FixedSide - 3) | (left > FixedSide - 3);
        offset[a] = static_cast<uint16_t>(i * FixedRowBytes + left / 8);
        shift[a] = edge ? EdgeShift : static_cast<uint16_t>(left % 8);
    }
}

// A loop of its own: merged with the one above, clang's cost model declines
// to vectorise either.
void MarkVisible(const uint16_t* __restrict row, const uint16_t* __restrict column, uint8_t* __restrict visible,
                 int attempts)
{
    for (int a = 0; a < attempts; ++a)
        visible[a] = (row[a] < VisibleSide) & (column[a] < VisibleSide);
}

uint8_t Outcome(uint32_t index, int64_t flip)
{
    return static_cast<uint8_t>(index ^ static_cast<uint32_t>(flip));
}

// The attempt at an edge site, out of line (RunEdgeAttempt): the attempt
// loop, without it, is inlined whole by both compilers.
uint8_t RunEdgeOutcome(int32_t i, int32_t j, uint32_t variate)
{
    uint32_t index = 0;
    const int64_t flip = FixedSideEdgeAttempt(i, j, variate, index);
    return Outcome(index, flip);
}

[[gnu::always_inline]] inline void RunAttempt(PortableBlockData& block, int a)
{
    const uint32_t shift = block.shift[a];
    const uint32_t variate = static_cast<uint32_t>(block.draws[a * DrawsPerAttempt + 2]);
    if (shift == EdgeShift) {
        block.outcome[a] = RunEdgeOutcome(block.row[a], block.column[a], variate);
        return;
    }
    uint8_t* const window = BitLattice + block.offset[a];
    const uint32_t centre = LoadBitWindow(window);
    const uint32_t up = LoadBitWindow(window - FixedRowBytes);
    const uint32_t down = LoadBitWindow(window + FixedRowBytes);
    const uint32_t self = SelfBit << shift;
    const uint32_t neighbourhood = (centre >> shift) & 7;
    // Up and down spins at the self bit, summed (0, self or 2 self), moved to bits 3-4.
    const uint32_t vertical = (((up & self) + (down & self)) >> shift) << (VerticalShift - 1);
    const uint32_t index = neighbourhood + vertical;
    const int64_t flip = -static_cast<int64_t>(uint64_t{variate} < static_cast<uint64_t>(FixedThreshold[index]));
    StoreBitWindow(window, centre ^ (self & static_cast<uint32_t>(flip)));
    block.outcome[a] = Outcome(index, flip);
}

void RunAttempts(PortableBlockData& block, int attempts)
{
    int a = 0;
    for (; a + 4 <= attempts; a += 4) {   // four at a time: a quarter of the loop overhead
        RunAttempt(block, a);
        RunAttempt(block, a + 1);
        RunAttempt(block, a + 2);
        RunAttempt(block, a + 3);
    }
    for (; a < attempts; ++a)
        RunAttempt(block, a);
}

// Bit k of the result is bit 0 of byte k of the (little-endian) word.
inline uint32_t LowBitsOfBytes(uint64_t bytes)
{
    constexpr uint64_t lowBits = 0x0101010101010101u;
    constexpr uint64_t gather = 0x0102040810204080u;   // byte k's bit 0 to bit 56 + k
    return static_cast<uint32_t>(((bytes & lowBits) * gather) >> 56);
}

// Lists the visible flips, eight attempts at a time without a branch on the
// outcomes, then hands them to the painter in order; returns the flips.
uint32_t PaintAttempts(PortableBlockData& block, int attempts)
{
    const int groups = (attempts + AttemptsPerGroup - 1) / AttemptsPerGroup;
    std::fill(block.outcome + attempts, block.outcome + groups * AttemptsPerGroup, uint8_t{0});
    uint32_t flips = 0;
    int painted = 0;
    for (int a = 0; a < groups * AttemptsPerGroup; a += AttemptsPerGroup) {
        const uint32_t flipped = LowBitsOfBytes(LoadLittle64(block.outcome + a) >> FlippedShift);
        const uint32_t shown = flipped & LowBitsOfBytes(LoadLittle64(block.visible + a));
        flips += Listing.count[flipped];
        for (int k = 0; k < AttemptsPerGroup; ++k)
            block.painted[painted + k] = static_cast<uint16_t>(a + Listing.position[shown][k]);
        painted += Listing.count[shown];
    }
    const PainterOperation paint = PaintCellOperation;
    for (int k = 0; k < painted; ++k) {
        const int a = block.painted[k];
        paint(block.row[a], block.column[a], static_cast<Spin>((block.outcome[a] >> 1) & 1));
    }
    return flips;
}
}  // namespace

uint64_t FixedSideAttemptsPortable()
{
    PortableBlockData& block = Block;
    uint64_t flips = 0;
    for (int done = 0; done < FixedAttempts;) {
        const int attempts = std::min(PortableBlock, FixedAttempts - done);
        NextRandomBlock(block.draws, attempts * DrawsPerAttempt);
        SplitDraws(block.draws, block.rowDraws, block.columnDraws, attempts);
        SitesFromDraws(block.rowDraws, block.columnDraws, block.row, block.column, attempts);
        PlaceSites(block.row, block.column, block.offset, block.shift, attempts);
        MarkVisible(block.row, block.column, block.visible, attempts);
        RunAttempts(block, attempts);
        flips += PaintAttempts(block, attempts);
        done += attempts;
    }
    return flips;
}
