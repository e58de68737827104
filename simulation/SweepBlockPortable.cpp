// The sweep's plain C++ kernel, for every processor. The site stages are
// simple loops over short arrays that the compiler vectorises (SSE2 on
// x86-64, NEON on arm64); the attempts themselves run in order, with table
// lookups only and no branch on the outcome. Nothing here depends on byte
// order: the bit copy is read and written through its little-endian helpers.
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
constexpr uint16_t EdgeShift = 16;         // in shift[]: the site is on an edge
constexpr int WindowWordBytes = 2;         // offset[] counts 16-bit words of the bit copy
constexpr int WindowWordBits = 16;
constexpr int FlippedShift = 7;            // an outcome's top bit: whether the spin flipped
constexpr uint16_t SelfBit = 2;            // the site's own bit in a window read from its left neighbour
static_assert(PortableBlock % AttemptsPerGroup == 0 && PortableBlock % DrawsPerSplit == 0,
              "a full block is split and listed in whole steps");

// One block. Attempt a's site is (row[a], column[a]). For an interior site
// offset[a] is the 16-bit word of BitLattice holding its left neighbour and
// shift[a] (0 ... 15) that neighbour's bit in the 32-bit window read there
// (16-bit words reach every row of the largest lattice with a 16-bit
// number, which vectorises in half the steps of a 32-bit one); for a site on
// an edge shift[a] = EdgeShift. outcome[a] is, after the run,
// the attempt's FlipThreshold index (below 32) if the spin stayed, and the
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
// compilers vectorise as whole loads and shuffles), then any last ones.
void SplitDraws(const int32_t* __restrict draws, uint32_t* __restrict rowDraws, uint32_t* __restrict columnDraws,
                int attempts)
{
    const int split = attempts / DrawsPerSplit * DrawsPerSplit;
    for (int a = 0; a < split; a += DrawsPerSplit) {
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
    for (int a = split; a < attempts; ++a) {
        rowDraws[a] = static_cast<uint32_t>(draws[a * DrawsPerAttempt]);
        columnDraws[a] = static_cast<uint32_t>(draws[a * DrawsPerAttempt + 1]);
    }
}

void SitesFromDraws(const uint32_t* __restrict rowDraws, const uint32_t* __restrict columnDraws,
                    uint16_t* __restrict row, uint16_t* __restrict column, int attempts, SiteDivisor divisor)
{
    for (int a = 0; a < attempts; ++a) {
        row[a] = SiteIndexOf(rowDraws[a], divisor);
        column[a] = SiteIndexOf(columnDraws[a], divisor);
    }
}

void PlaceSites(const uint16_t* __restrict row, const uint16_t* __restrict column, uint16_t* __restrict offset,
                uint16_t* __restrict shift, int attempts, int side, int rowBytes)
{
    const uint16_t lastInterior = static_cast<uint16_t>(side - 3);   // i - 1 and j - 1 at most this inside
    const uint16_t rowWords = static_cast<uint16_t>(rowBytes / WindowWordBytes);
    for (int a = 0; a < attempts; ++a) {
        const uint16_t i = row[a];
        const uint16_t left = static_cast<uint16_t>(column[a] - 1);
        const bool edge = (static_cast<uint16_t>(i - 1) > lastInterior) | (left > lastInterior);
        offset[a] = static_cast<uint16_t>(i * rowWords + left / WindowWordBits);
        shift[a] = edge ? EdgeShift : static_cast<uint16_t>(left % WindowWordBits);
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
[[gnu::noinline]] uint8_t RunEdgeOutcome(uint32_t i, uint32_t j, uint32_t variate)
{
    return static_cast<uint8_t>(RunEdgeAttempt(i, j, variate));
}

// The rows a window is read from: the same word in the rows above and below.
struct RowBases {
    uint8_t* centre;      // BitLattice
    const uint8_t* up;    // BitLattice - BitRowBytes
    const uint8_t* down;  // BitLattice + BitRowBytes
};

[[gnu::always_inline]] inline void RunAttempt(PortableBlockData& block, int a, const RowBases& rows)
{
    const uint32_t shift = block.shift[a];
    const uint32_t variate = static_cast<uint32_t>(block.draws[a * DrawsPerAttempt + 2]);
    if (shift == EdgeShift) {
        block.outcome[a] = RunEdgeOutcome(block.row[a], block.column[a], variate);
        return;
    }
    const size_t at = size_t{block.offset[a]} * WindowWordBytes;
    uint8_t* const window = rows.centre + at;
    const uint32_t centre = LoadWideBitWindow(window);
    const uint32_t up = LoadWideBitWindow(rows.up + at);
    const uint32_t down = LoadWideBitWindow(rows.down + at);
    const uint32_t self = SelfBit << shift;
    const uint32_t neighbourhood = (centre >> shift) & 7;
    // Up and down spins at the self bit, summed (0, self or 2 self), moved to bits 3-4.
    const uint32_t vertical = (((up & self) + (down & self)) >> shift) << (VerticalShift - 1);
    const uint32_t index = neighbourhood + vertical;
    const int64_t flip = FlipMask(variate, FlipThreshold[index]);
    StoreWideBitWindow(window, centre ^ (self & static_cast<uint32_t>(flip)));
    block.outcome[a] = Outcome(index, flip);
}

void RunAttempts(PortableBlockData& block, int attempts, int rowBytes)
{
    const RowBases rows{BitLattice, BitLattice - rowBytes, BitLattice + rowBytes};
    int a = 0;
    for (; a + 4 <= attempts; a += 4) {   // four at a time: a quarter of the loop overhead
        RunAttempt(block, a, rows);
        RunAttempt(block, a + 1, rows);
        RunAttempt(block, a + 2, rows);
        RunAttempt(block, a + 3, rows);
    }
    for (; a < attempts; ++a)
        RunAttempt(block, a, rows);
}

// At a side up to MaxWrappedSide, on wrapped rows (SweepBlock.h): the left
// neighbour's bit of row i's word for each site, (j - 1) mod L.
void PlaceWrappedSites(const uint16_t* __restrict column, uint16_t* __restrict shift, int attempts, int side)
{
    for (int a = 0; a < attempts; ++a)
        shift[a] = static_cast<uint16_t>(column[a] == 0 ? side - 1 : column[a] - 1);
}

// The attempt on wrapped rows: every site's neighbourhood three bits of its
// row's word, so there is no edge; spin j flips with its copy, where the
// word holds one (pair is 1 | 1 << L).
[[gnu::always_inline]] inline void RunWrappedAttempt(PortableBlockData& block, int a, WrappedRows& rows, uint64_t pair)
{
    const uint32_t shift = block.shift[a];
    const uint32_t variate = static_cast<uint32_t>(block.draws[a * DrawsPerAttempt + 2]);
    const uint32_t i = block.row[a];
    const uint64_t centre = rows.row[i];
    const uint32_t neighbourhood = static_cast<uint32_t>(centre >> shift) & 7;
    // The up and down spins at the self bit, moved to bit 1, summed and moved to bits 3-4.
    const uint32_t vertical =
        ((static_cast<uint32_t>(rows.row[rows.up[i]] >> shift) & SelfBit) + (static_cast<uint32_t>(rows.row[rows.down[i]] >> shift) & SelfBit))
        << (VerticalShift - 1);
    const uint32_t index = neighbourhood + vertical;
    const int64_t flip = FlipMask(variate, FlipThreshold[index]);
    rows.row[i] = centre ^ ((pair << block.column[a]) & static_cast<uint64_t>(flip));
    block.outcome[a] = Outcome(index, flip);
}

void RunWrappedAttempts(PortableBlockData& block, int attempts, int side)
{
    WrappedRows& rows = Wrapped;
    const uint64_t pair = 1 | uint64_t{1} << side;
    int a = 0;
    for (; a + 4 <= attempts; a += 4) {
        RunWrappedAttempt(block, a, rows, pair);
        RunWrappedAttempt(block, a + 1, rows, pair);
        RunWrappedAttempt(block, a + 2, rows, pair);
        RunWrappedAttempt(block, a + 3, rows, pair);
    }
    for (; a < attempts; ++a)
        RunWrappedAttempt(block, a, rows, pair);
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

uint64_t SweepAttemptsPortable(const SweepShape& shape)
{
    PortableBlockData& block = Block;
    const bool wrapped = shape.side <= MaxWrappedSide;
    if (wrapped)
        WrapRows(shape.side);
    uint64_t flips = 0;
    for (int done = 0; done < shape.attempts;) {
        const int attempts = std::min(PortableBlock, shape.attempts - done);
        NextRandomBlock(block.draws, attempts * DrawsPerAttempt);
        SplitDraws(block.draws, block.rowDraws, block.columnDraws, attempts);
        SitesFromDraws(block.rowDraws, block.columnDraws, block.row, block.column, attempts, shape.divisor);
        MarkVisible(block.row, block.column, block.visible, attempts);
        if (wrapped) {
            PlaceWrappedSites(block.column, block.shift, attempts, shape.side);
            RunWrappedAttempts(block, attempts, shape.side);
        } else {
            PlaceSites(block.row, block.column, block.offset, block.shift, attempts, shape.side, shape.rowBytes);
            RunAttempts(block, attempts, shape.rowBytes);
        }
        flips += PaintAttempts(block, attempts);
        done += attempts;
    }
    if (wrapped)
        UnwrapRows(shape.side);
    return flips;
}
