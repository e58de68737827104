#pragma once
// The machinery behind Sweep(). A sweep runs in blocks of attempts, each in
// three stages after the block's draws are made:
//  1. Fill: one record per attempt from its three draws: where its site's
//     neighbourhood sits in BitLattice, its variate draw, whether the site
//     lies on an edge, and (in a bit mask) whether it is visible.
//  2. Run: the attempts in order on BitLattice, with table lookups only and
//     no branch on the outcome (edge sites take a separate, rare path); each
//     record is left holding the outcome.
//  3. Paint: the visible flips handed to the painter, in order; returns the
//     number of flips.
// The (site, variate) sequence does not depend on the spins, so a block's
// records can be filled while the block before it runs: Sweep makes the
// draws of block k + 1, runs block k while filling block k + 1, then paints
// block k. The draws, flips and painter calls are those of TrySpinFlip, one
// by one, each kind in its own order.
//
// Each stage exists in plain C++ and in an AVX2/BMI2 form that gives the same
// bits; the sweep picks the second when the processor has it.

#include "BitLattice.h"
#include "WindowOperations.h"

#include <cstdint>

constexpr int AttemptsPerBlock = 2048;   // 24 KB of draws, 16 KB of records
constexpr int DrawsPerAttempt = 3;
constexpr int DrawsPerBlock = AttemptsPerBlock * DrawsPerAttempt;
constexpr int AttemptsPerMaskByte = 8;

// One attempt, 8 bytes.
//
// Interior site (1 <= i, j <= 248): offset is the byte of BitLattice that
// holds the left neighbour (i, j - 1), shift its bit there; so the 8 bytes
// from offset hold left, self and right at bits shift ... shift + 2, and
// the same bytes one row up and down hold the vertical neighbours.
// code = 3 before the run, so that bytes 2 and 3 read as one 16-bit word are
// the bit-field extraction control (start = shift, length 3) of those bits.
//
// Edge site: offset = i | j << 8, shift = EdgeMarker, and the variate has
// EdgeFlag set.
//
// After the run: code holds the site's left, self and right spins as found
// (bits 0, 1, 2), variate is 0xFFFFFFFF if the spin flipped and 0 if not.
struct AttemptRecord {
    uint16_t offset;
    uint8_t shift;
    uint8_t code;
    uint32_t variate;
};
static_assert(sizeof(AttemptRecord) == 8, "records are read as one 64-bit word");

constexpr uint8_t EdgeMarker = 8;
constexpr uint32_t EdgeFlag = 1u << 31;   // draws are below 2^31
constexpr uint8_t NeighbourhoodBits = 3;

// FlipThreshold[left | self << 1 | right << 2 | vertical << 3], where vertical
// counts the up and down neighbours equal to 1 (0 ... 2): the attempt flips
// iff its variate draw r < the threshold. Since r * 2^-31 is exact,
// u < A is the same as r < ceil(A * 2^31) for 0 <= A <= 1; A above 1 takes
// every flip (2^31) and A below 0 (or NaN) none.
constexpr int VerticalShift = 3;
constexpr int FlipThresholdCount = 24;
extern int64_t FlipThreshold[FlipThresholdCount];
void BuildFlipThresholds();   // from AcceptTable

// The attempt at an edge site: periodic neighbours through the index tables.
void RunEdgeAttempt(AttemptRecord& record);

// Records from draws (DrawsPerAttempt per attempt); visibleMask bit a % 8 of
// byte a / 8 set iff attempt a's site is visible. The paint stages may read
// the records up to the next multiple of eight (not past AttemptsPerBlock).
void FillRecordsPortable(const int32_t* draws, AttemptRecord* records, uint8_t* visibleMask, int attempts);
void RunRecordsPortable(AttemptRecord* records, int attempts);
// Runs one block and fills the next one's records (nextAttempts may be 0);
// the AVX2 form interleaves the two, whose work goes to different units.
void RunThenFillPortable(AttemptRecord* records, int attempts, const int32_t* nextDraws, AttemptRecord* nextRecords,
                         uint8_t* nextVisibleMask, int nextAttempts);
uint32_t PaintRecordsPortable(const AttemptRecord* records, const uint8_t* visibleMask, int attempts);

// The paint stages' list of the block's visible flips, by attempt number;
// with room for one 8-entry vector store past the last.
extern uint16_t PaintedAttempts[AttemptsPerBlock + AttemptsPerMaskByte];

#if defined(__x86_64__)
#define ISING_HAVE_AVX2_SWEEP 1
void FillRecordsAvx2(const int32_t* draws, AttemptRecord* records, uint8_t* visibleMask, int attempts);
void RunRecordsAvx2(AttemptRecord* records, int attempts);
void RunThenFillAvx2(AttemptRecord* records, int attempts, const int32_t* nextDraws, AttemptRecord* nextRecords,
                     uint8_t* nextVisibleMask, int nextAttempts);
uint32_t PaintRecordsAvx2(const AttemptRecord* records, const uint8_t* visibleMask, int attempts);
#endif

// Hands a visible flip to the painter: the site and the spin it now has.
// Inline, as the paint stages call it for about one attempt in five.
inline void PaintRecord(PainterOperation paint, const AttemptRecord& record)
{
    int32_t i, j;
    if (record.shift == EdgeMarker) {
        i = record.offset & 0xFF;
        j = record.offset >> 8;
    } else {
        i = record.offset / BitRowBytes;
        j = record.offset % BitRowBytes * 8 + record.shift + 1;
    }
    paint(i, j, static_cast<Spin>(1 - ((record.code >> 1) & 1)));
}

enum class SweepKernel { Portable, Avx2 };
// The kernel Sweep uses: Avx2 when the processor has AVX2, BMI1 and BMI2.
SweepKernel BestSweepKernel();
// For tests and benchmarks: false (and no change) if the processor lacks it.
bool UseSweepKernel(SweepKernel kernel);
