// The sweep's kernel for x86-64 processors with AVX2 and BMI1/BMI2, chosen
// at run time; it gives exactly the bits of the plain kernel.
//
// Each attempt is an 8-byte record (below), filled eight at a time with AVX2
// from draws made for those eight straight from the stream's table into
// registers, run with bit-field extraction, and the visible flips listed
// eight records at a time before the painter calls. Filling the next block
// is interleaved with running this one. The draws need no buffer of their
// own: a block's 24 KB of them would be written and read again beside the
// table and the records, more than a first-level cache holds.
//
// The lattice is read in one of two forms (SweepBlock.h): rows of BitLattice
// itself, where a site on the lattice's edge takes a slower attempt of its
// own, or, for sides up to MaxWrappedSide, wrapped rows, with no edge.
#include "SweepBlock.h"

#ifdef ISING_HAVE_AVX2_SWEEP

#include "BitLattice.h"
#include "RandomStream.h"
#include "SpinLattice.h"
#include "WindowOperations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

#define ISING_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {
constexpr int AttemptsPerBlock = 2048;   // 16 KB of records, 8 KB of sites
constexpr int AttemptsPerGroup = 8;      // one AVX2 vector of 32-bit lanes; one byte of the visible mask
constexpr uint32_t DrawsPerGroup = AttemptsPerGroup * DrawsPerAttempt;

// One attempt, 8 bytes.
//
// Interior site (1 <= i, j <= L - 2): the 16-bit word number offset of
// BitLattice holds the left neighbour (i, j - 1) at bit shift (0 ... 15);
// so the 8 bytes from byte 2 offset hold left, self and right at bits
// shift ... shift + 2, and the same bytes one row up and down hold the
// vertical neighbours. 16-bit words reach every row of the largest lattice
// with a 16-bit number. code = 3 before the run, so that shift and code
// read as one 16-bit number are the bit-field extraction control (start =
// shift, length 3) of those bits.
//
// Edge site: the variate has EdgeFlag set, and the first four bytes hold the
// site, i | j << 16.
//
// With wrapped rows (WrappedRows), every site: shift is the bit of the left
// neighbour in row i's word, (j - 1) mod L, code = 3 as above, and offset's
// two bytes hold j (the low one) and i.
//
// After the run: variate holds the site's left, self and right spins as
// found (bits 0, 1, 2), every bit complemented if the spin flipped: the top
// bit tells whether it did, and bit 1 is then the spin the site now has.
struct AttemptRecord {
    uint16_t offset;
    uint8_t shift;
    uint8_t code;
    uint32_t variate;
};
static_assert(sizeof(AttemptRecord) == 8, "records are stored eight to two vectors");

constexpr int WindowWordBytes = 2;        // offset counts 16-bit words
constexpr int WindowWordBits = 16;
constexpr uint32_t EdgeFlag = 1u << 31;   // draws are below 2^31
constexpr uint8_t NeighbourhoodBits = 3;
constexpr int SiteColumnShift = 16;       // a site: i | j << 16
static_assert(MaxLatticeSide * MaxBitRowBytes / WindowWordBytes <= 65536, "a 16-bit offset reaches every row");

// How the attempts read the lattice (see the top of the file).
enum class RowForm { Words, Wrapped };

constexpr int WrappedRowShift = 8;     // a wrapped record's first 16 bits: j | i << 8
static_assert(MaxWrappedSide < 256, "j and i fit a byte each");

// Two blocks: one is run while the next one is filled.
struct BlockData {
    alignas(64) AttemptRecord records[AttemptsPerBlock];
    uint32_t sites[AttemptsPerBlock];
    // Bit a % 8 of byte a / 8 set iff attempt a's site is visible.
    uint8_t visibleMask[AttemptsPerBlock / AttemptsPerGroup];
};
BlockData Blocks[2];
// The block's visible flips, by attempt number; with room for one 8-entry
// vector store past the last.
uint16_t PaintedAttempts[AttemptsPerBlock + AttemptsPerGroup];

// The sweep's lattice in the forms the vector fill uses, broadcast.
struct VectorShape {
    __m256i multiplier;      // SiteDivisor's M
    __m128i evenShift;       // s, for the products of the even lanes
    __m128i oddShift;        // s - 32, for those of the odd lanes, which end up in the high halves
    __m256i side;            // L in every lane (16 bits suffice)
    __m256i lastIndex;       // L - 1
    __m256i rowWords;        // BitRowBytes / 2
    __m256i visibleSide;     // VisibleSide
    __m256i shiftBits;       // WindowWordBits - 1: a window's bit within its 16-bit word
    __m256i code;            // NeighbourhoodBits << 24
    __m256i edgeFlag;        // EdgeFlag
};

ISING_AVX2 VectorShape VectorShapeFor(const SweepShape& shape)
{
    VectorShape v;
    v.multiplier = _mm256_set1_epi32(static_cast<int>(shape.divisor.multiplier));
    v.evenShift = _mm_cvtsi32_si128(static_cast<int>(shape.divisor.shift));
    v.oddShift = _mm_cvtsi32_si128(static_cast<int>(shape.divisor.shift) - 32);
    v.side = _mm256_set1_epi32(shape.side);
    v.lastIndex = _mm256_set1_epi32(shape.side - 1);
    v.rowWords = _mm256_set1_epi32(shape.rowBytes / WindowWordBytes);
    v.visibleSide = _mm256_set1_epi32(VisibleSide);
    v.shiftBits = _mm256_set1_epi32(WindowWordBits - 1);
    v.code = _mm256_set1_epi32(NeighbourhoodBits << 24);
    v.edgeFlag = _mm256_set1_epi32(static_cast<int>(EdgeFlag));
    return v;
}

// r mod L in each 32-bit lane, for 0 <= r < 2^31 (SiteIndex.h).
ISING_AVX2 inline __m256i SiteIndices(__m256i r, const VectorShape& v)
{
    const __m256i evenQuotients = _mm256_srl_epi64(_mm256_mul_epu32(r, v.multiplier), v.evenShift);
    const __m256i oddQuotients = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(r, 32), v.multiplier), v.oddShift);
    const __m256i quotients = _mm256_blend_epi32(evenQuotients, oddQuotients, 0xAA);
    // The remainder is below 2^16, so the low 16 bits of r - L q suffice.
    const __m256i remainders = _mm256_sub_epi16(r, _mm256_mullo_epi16(quotients, v.side));
    return _mm256_and_si256(remainders, _mm256_set1_epi32(0xFFFF));
}

// PackIndices[m]: byte pairs that pick the 16-bit lanes b with bit b of m
// set, in order, for a byte shuffle; unused pairs pick nothing.
constexpr std::array<std::array<uint8_t, 16>, 256> BuildPackIndices()
{
    std::array<std::array<uint8_t, 16>, 256> table{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int b = 0; b < 8; ++b)
            if ((m >> b) & 1) {
                table[m][2 * k] = static_cast<uint8_t>(2 * b);
                table[m][2 * k + 1] = static_cast<uint8_t>(2 * b + 1);
                ++k;
            }
        for (; k < 8; ++k)
            table[m][2 * k] = table[m][2 * k + 1] = 0x80;
    }
    return table;
}
alignas(16) constexpr std::array<std::array<uint8_t, 16>, 256> PackIndices = BuildPackIndices();

// A group's 24 draws, eight to a vector, in order.
struct GroupDraws {
    __m256i first, second, third;
};

// Attempts a ... a + 7 from their 24 draws, rearranged into three vectors
// whose 128-bit halves hold attempts 0-3 and 4-7, so that every shuffle
// stays within a half.
template <RowForm Form>
ISING_AVX2 inline void FillGroup(const GroupDraws& draws, BlockData& block, int a, const VectorShape& v)
{
    // Per half: A = i0 j0 u0 i1, B = j1 u1 i2 j2, C = u2 i3 j3 u3.
    const __m256i A = _mm256_blend_epi32(draws.first, draws.second, 0xF0);
    const __m256i B = _mm256_permute2x128_si256(draws.first, draws.third, 0x21);
    const __m256i C = _mm256_blend_epi32(draws.second, draws.third, 0xF0);
    const __m256i rowDraws =
        _mm256_shuffle_epi32(_mm256_blend_epi32(_mm256_blend_epi32(A, B, 0x44), C, 0x22), _MM_SHUFFLE(1, 2, 3, 0));
    const __m256i columnDraws =
        _mm256_shuffle_epi32(_mm256_blend_epi32(_mm256_blend_epi32(A, B, 0x99), C, 0x44), _MM_SHUFFLE(2, 3, 0, 1));
    const __m256i variates =
        _mm256_shuffle_epi32(_mm256_blend_epi32(_mm256_blend_epi32(A, B, 0x22), C, 0x99), _MM_SHUFFLE(3, 0, 1, 2));
    const __m256i i = SiteIndices(rowDraws, v), j = SiteIndices(columnDraws, v);

    const __m256i higher = _mm256_max_epu32(i, j);
    const __m256i visible = _mm256_cmpgt_epi32(v.visibleSide, higher);
    const __m256i left = _mm256_sub_epi32(j, _mm256_set1_epi32(1));
    const __m256i sites = _mm256_or_si256(i, _mm256_slli_epi32(j, SiteColumnShift));
    // The first 32 bits of each record: offset (or j | i << 8) | shift << 16 | code << 24.
    __m256i firstHalves, secondHalves;
    if constexpr (Form == RowForm::Wrapped) {
        const __m256i start = _mm256_add_epi32(left, _mm256_and_si256(_mm256_cmpeq_epi32(j, _mm256_setzero_si256()), v.side));
        firstHalves = _mm256_or_si256(_mm256_or_si256(j, _mm256_slli_epi32(i, WrappedRowShift)),
                                      _mm256_or_si256(_mm256_slli_epi32(start, 16), v.code));
        secondHalves = variates;
    } else {
        const __m256i lower = _mm256_min_epu32(i, j);
        const __m256i edge = _mm256_or_si256(_mm256_cmpeq_epi32(lower, _mm256_setzero_si256()),
                                             _mm256_cmpeq_epi32(higher, v.lastIndex));
        // Only an interior site's offset is kept: there left >= 0, and the
        // row's words fit 16 bits, so their product does too.
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi16(i, v.rowWords), _mm256_srli_epi32(left, 4));
        const __m256i interior = _mm256_or_si256(
            offset, _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(left, v.shiftBits), 16), v.code));
        firstHalves = _mm256_blendv_epi8(interior, sites, edge);
        secondHalves = _mm256_or_si256(variates, _mm256_and_si256(edge, v.edgeFlag));
    }
    const __m256i low = _mm256_unpacklo_epi32(firstHalves, secondHalves);    // records 0, 1 | 4, 5
    const __m256i high = _mm256_unpackhi_epi32(firstHalves, secondHalves);   // records 2, 3 | 6, 7
    __m128i* const out = reinterpret_cast<__m128i*>(block.records + a);
    _mm_storeu_si128(out, _mm256_castsi256_si128(low));
    _mm_storeu_si128(out + 1, _mm256_castsi256_si128(high));
    _mm_storeu_si128(out + 2, _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(out + 3, _mm256_extracti128_si256(high, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block.sites + a), sites);
    block.visibleMask[a / AttemptsPerGroup] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(visible)));
}

// The records of attempts the vector form does not cover (fewer than eight).
void FillRecordsScalar(const int32_t* draws, BlockData& block, int first, int attempts, const SweepShape& shape,
                       RowForm form)
{
    for (int n = 0; n < attempts; ++n) {
        const int a = first + n;
        const uint32_t i = SiteIndexOf(static_cast<uint32_t>(draws[n * DrawsPerAttempt]), shape.divisor);
        const uint32_t j = SiteIndexOf(static_cast<uint32_t>(draws[n * DrawsPerAttempt + 1]), shape.divisor);
        const uint32_t variate = static_cast<uint32_t>(draws[n * DrawsPerAttempt + 2]);
        const uint32_t last = static_cast<uint32_t>(shape.side) - 1;
        const bool edge = i == 0 || j == 0 || i == last || j == last;
        const uint32_t left = j - 1;
        AttemptRecord& record = block.records[a];
        const uint32_t site = i | j << SiteColumnShift;
        if (form == RowForm::Wrapped) {
            record.offset = static_cast<uint16_t>(j | i << WrappedRowShift);
            record.shift = static_cast<uint8_t>(j == 0 ? last : left);
            record.code = NeighbourhoodBits;
        } else if (edge) {
            std::memcpy(&record, &site, sizeof site);
        } else {
            record.offset = static_cast<uint16_t>(i * static_cast<uint32_t>(shape.rowBytes / WindowWordBytes) + left / WindowWordBits);
            record.shift = static_cast<uint8_t>(left % WindowWordBits);
            record.code = NeighbourhoodBits;
        }
        record.variate = variate | (edge && form == RowForm::Words ? EdgeFlag : 0);
        block.sites[a] = site;
        uint8_t& mask = block.visibleMask[a / AttemptsPerGroup];
        if (a % AttemptsPerGroup == 0)
            mask = 0;
        mask |= static_cast<uint8_t>(((i < VisibleSide) & (j < VisibleSide)) << (a % AttemptsPerGroup));
    }
}

// Where the fill takes its draws. The table's positions written (draw n)
// and read (n - tap) move on together; within a stretch of groups in which
// none of the five passes the table's end, each tap is read at a fixed
// distance from the position written: -tap, or size - tap for the taps that
// reach back before the table's start (the longest ones, as the taps are in
// increasing order). So one pointer serves all five, with the distances
// known to the compiler for each number of such taps.
constexpr uint32_t Taps[] = {RandomTap1, RandomTap2, RandomTap3, RandomTap4};
constexpr int TapCount = 4;
static_assert(RandomTap1 < RandomTap2 && RandomTap2 < RandomTap3 && RandomTap3 < RandomTap4, "taps in increasing order");
// Runs of a group no longer than the shortest tap never read what they write.
static_assert(DrawsPerGroup <= RandomTap1, "a group's draws depend only on earlier groups");

// The taps that reach back before the table's start from position on.
inline int TapsPastStart(uint32_t position)
{
    int wrapped = 0;
    for (const uint32_t tap : Taps)
        wrapped += position < tap;
    return wrapped;
}

// Whole groups from position on before one of the five positions would
// pass the table's end.
inline uint32_t GroupsInStretch(uint32_t position)
{
    uint32_t room = RandomTableSize - position;
    for (const uint32_t tap : Taps)
        room = std::min(room, RandomTableSize - ((position - tap) & RandomIndexMask));
    return room / DrawsPerGroup;
}

template <int PastStart>
constexpr std::ptrdiff_t TapDistance(int t)
{
    return t >= TapCount - PastStart ? static_cast<std::ptrdiff_t>(RandomTableSize - Taps[t]) : -static_cast<std::ptrdiff_t>(Taps[t]);
}

ISING_AVX2 inline __m256i LoadEight(const int32_t* from)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

template <int PastStart>
ISING_AVX2 inline __m256i XorTaps(const int32_t* out)
{
    return _mm256_xor_si256(_mm256_xor_si256(LoadEight(out + TapDistance<PastStart>(0)), LoadEight(out + TapDistance<PastStart>(1))),
                            _mm256_xor_si256(LoadEight(out + TapDistance<PastStart>(2)), LoadEight(out + TapDistance<PastStart>(3))));
}

// The 24 draws written at out, made as NextRandom would make them, inside a
// stretch.
template <int PastStart>
ISING_AVX2 inline GroupDraws StretchDraws(int32_t* out)
{
    const GroupDraws g{XorTaps<PastStart>(out), XorTaps<PastStart>(out + 8), XorTaps<PastStart>(out + 16)};
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), g.first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), g.second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), g.third);
    return g;
}

// count draws one by one, where a run of them would pass the table's end.
inline void DrawSingly(int32_t* draws, int count)
{
    for (int k = 0; k < count; ++k)
        draws[k] = NextRandom();
}

// The attempt at an edge site, its record filled as the run fills the
// others: RunEdgeAttempt, inlined here to be built with BMI2's shifts, which
// leave the count register free.
[[gnu::noinline]] ISING_AVX2 void RunEdgeRecord(AttemptRecord& record)
{
    uint32_t site;
    std::memcpy(&site, &record, sizeof site);
    record.variate = RunEdgeAttempt(site & 0xFFFF, site >> SiteColumnShift, record.variate & ~EdgeFlag);
}

// Bits 0-15 of the control for the centre row's three bits become the
// control for the middle bit alone when this is added: start + 1, length 3
// -> 1.
constexpr uint32_t CentreToMiddleBit = 1 - (2 << 8);

// The lattice and the thresholds, where the attempts find them. In rows of
// words a window is read at its offset from the row above, and from there
// one and two strides on, so that two registers reach all three rows.
struct RunBases {
    uint8_t* above;          // BitLattice - BitRowBytes
    size_t stride;           // BitRowBytes
    const uint32_t* threshold;
    WrappedRows* wrapped;    // &Wrapped
    uint64_t pair;           // 1 | 1 << L: a wrapped row's bits of spin 0
};

// The bases as the compiler cannot work them out again: it then keeps them
// in registers instead of forming the addresses afresh for each attempt.
ISING_AVX2 inline RunBases RunBasesFor(const SweepShape& shape)
{
    RunBases bases{BitLattice - shape.rowBytes, static_cast<size_t>(shape.rowBytes), FlipThreshold, &Wrapped,
                   shape.side < 64 ? 1 | uint64_t{1} << shape.side : 1};
    asm("" : "+r"(bases.above), "+r"(bases.stride), "+r"(bases.threshold), "+r"(bases.wrapped));
    return bases;
}

// One attempt, each neighbourhood read by bit-field extraction straight from
// the loaded little-endian words (or wrapped rows), controlled by the record.
template <RowForm Form>
[[gnu::always_inline]] ISING_AVX2 inline void RunAttempt(AttemptRecord& record, const RunBases& bases)
{
    const uint32_t variate = record.variate;
    uint16_t control16;
    std::memcpy(&control16, &record.shift, sizeof control16);
    const uint32_t control = control16;
    const uint32_t middleBit = control + CentreToMiddleBit;
    if constexpr (Form == RowForm::Wrapped) {
        const uint32_t j = record.offset & 0xFF, i = record.offset >> WrappedRowShift;
        WrappedRows& rows = *bases.wrapped;
        const uint64_t centre = rows.row[i];
        const uint32_t neighbourhood = static_cast<uint32_t>(__builtin_ia32_bextr_u64(centre, control));
        const uint32_t vertical = static_cast<uint32_t>(__builtin_ia32_bextr_u64(rows.row[rows.up[i]], middleBit) +
                                                        __builtin_ia32_bextr_u64(rows.row[rows.down[i]], middleBit));
        const uint32_t flip = -static_cast<uint32_t>(variate < bases.threshold[neighbourhood + (vertical << VerticalShift)]);
        // Spin j and its copy, if the word holds one.
        rows.row[i] = centre ^ ((bases.pair << j) & (uint64_t{0} - (flip & 1)));
        record.variate = neighbourhood ^ flip;
    } else {
        if (__builtin_expect(variate >= EdgeFlag, 0)) {
            RunEdgeRecord(record);
            return;
        }
        uint8_t* const above = bases.above + size_t{record.offset} * WindowWordBytes;
        uint64_t centre, up, down;
        std::memcpy(&up, above, sizeof up);
        std::memcpy(&centre, above + bases.stride, sizeof centre);
        std::memcpy(&down, above + 2 * bases.stride, sizeof down);
        const uint32_t neighbourhood = static_cast<uint32_t>(__builtin_ia32_bextr_u64(centre, control));
        const uint32_t vertical =
            static_cast<uint32_t>(__builtin_ia32_bextr_u64(up, middleBit) + __builtin_ia32_bextr_u64(down, middleBit));
        const uint32_t flip = -static_cast<uint32_t>(variate < bases.threshold[neighbourhood + (vertical << VerticalShift)]);
        centre ^= uint64_t{flip & 2} << (control & 63);
        std::memcpy(above + bases.stride, &centre, sizeof centre);
        record.variate = neighbourhood ^ flip;
    }
}

template <RowForm Form>
[[gnu::always_inline]] ISING_AVX2 inline void RunGroup(AttemptRecord* records, const RunBases& bases)
{
    RunAttempt<Form>(records[0], bases);
    RunAttempt<Form>(records[1], bases);
    RunAttempt<Form>(records[2], bases);
    RunAttempt<Form>(records[3], bases);
    RunAttempt<Form>(records[4], bases);
    RunAttempt<Form>(records[5], bases);
    RunAttempt<Form>(records[6], bases);
    RunAttempt<Form>(records[7], bases);
}

// What a stretch of groups works on: the groups of next filled from first
// on and, where block is not null, the same groups of block run meanwhile.
struct StretchWork {
    BlockData* block;
    BlockData* next;
    int first;
};

// The attempts are scalar work and the filling vector work; interleaved,
// eight of each at a time, they overlap in the processor.
template <RowForm Form, int PastStart>
ISING_AVX2 void RunAndFillStretch(const StretchWork& work, int groups, int32_t* out, const RunBases& runBases,
                                  const VectorShape& v)
{
    // Copies the stores into the lattice cannot be taken to change.
    const RunBases bases = runBases;
    BlockData& next = *work.next;
    if (work.block == nullptr) {
        for (int g = 0; g < groups; ++g)
            FillGroup<Form>(StretchDraws<PastStart>(out + g * DrawsPerGroup), next, (work.first + g) * AttemptsPerGroup, v);
        return;
    }
    BlockData& block = *work.block;
    for (int g = 0; g < groups; ++g) {
        const int a = (work.first + g) * AttemptsPerGroup;
        FillGroup<Form>(StretchDraws<PastStart>(out + g * DrawsPerGroup), next, a, v);
        RunGroup<Form>(block.records + a, bases);
    }
}

// Fills groups of next from group first on (and runs the same groups of
// block, if any), stretch by stretch, the draws from RandomCounter + 1 on.
template <RowForm Form>
ISING_AVX2 void RunAndFillGroups(BlockData* block, BlockData& next, int first, int groups, const RunBases& bases,
                                 const VectorShape& v)
{
    for (int g = first; g < first + groups;) {
        const uint32_t position = (RandomCounter + 1) & RandomIndexMask;
        const int stretch = std::min(static_cast<int>(GroupsInStretch(position)), first + groups - g);
        if (stretch == 0) {
            alignas(32) int32_t draws[DrawsPerGroup];
            DrawSingly(draws, DrawsPerGroup);
            FillGroup<Form>({LoadEight(draws), LoadEight(draws + 8), LoadEight(draws + 16)}, next, g * AttemptsPerGroup, v);
            if (block != nullptr)
                RunGroup<Form>(block->records + g * AttemptsPerGroup, bases);
            ++g;
            continue;
        }
        const StretchWork work{block, &next, g};
        int32_t* const out = RandomTable + position;
        switch (TapsPastStart(position)) {
        case 0: RunAndFillStretch<Form, 0>(work, stretch, out, bases, v); break;
        case 1: RunAndFillStretch<Form, 1>(work, stretch, out, bases, v); break;
        case 2: RunAndFillStretch<Form, 2>(work, stretch, out, bases, v); break;
        case 3: RunAndFillStretch<Form, 3>(work, stretch, out, bases, v); break;
        default: RunAndFillStretch<Form, 4>(work, stretch, out, bases, v); break;
        }
        RandomCounter += static_cast<uint32_t>(stretch) * DrawsPerGroup;
        g += stretch;
    }
}

// The records of next's attempts from first on, attempts of them: whole
// groups in stretches, the rest (fewer than eight) one by one.
template <RowForm Form>
ISING_AVX2 void FillRecords(BlockData& next, int first, int attempts, const SweepShape& shape, const RunBases& bases,
                            const VectorShape& v)
{
    const int groups = attempts / AttemptsPerGroup;
    RunAndFillGroups<Form>(nullptr, next, first / AttemptsPerGroup, groups, bases, v);
    const int rest = attempts - groups * AttemptsPerGroup;
    if (rest > 0) {
        int32_t spare[DrawsPerGroup];
        DrawSingly(spare, rest * DrawsPerAttempt);
        FillRecordsScalar(spare, next, first + groups * AttemptsPerGroup, rest, shape, Form);
    }
}

// Runs block's attempts while next's records are filled.
template <RowForm Form>
ISING_AVX2 void RunThenFill(BlockData& block, int attempts, BlockData& next, int nextAttempts, const SweepShape& shape,
                            const RunBases& bases, const VectorShape& v)
{
    const int groups = std::min(attempts, nextAttempts) / AttemptsPerGroup;
    RunAndFillGroups<Form>(&block, next, 0, groups, bases, v);
    int a = groups * AttemptsPerGroup;
    for (; a + AttemptsPerGroup <= attempts; a += AttemptsPerGroup)
        RunGroup<Form>(block.records + a, bases);
    for (; a < attempts; ++a)
        RunAttempt<Form>(block.records[a], bases);
    const int filled = groups * AttemptsPerGroup;
    FillRecords<Form>(next, filled, nextAttempts - filled, shape, bases, v);
}

// The flips are found eight records at a time from the variates' top bits,
// and the visible ones packed into a list first, so that the painter loop
// has no branch on the outcome.
ISING_AVX2 uint32_t PaintRecords(const BlockData& block, int attempts)
{
    uint32_t flips = 0;
    int painted = 0;
    __m128i attemptNumbers = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (int first = 0; first < attempts; first += AttemptsPerGroup) {
        const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(block.records + first));
        const __m256 high = _mm256_loadu_ps(reinterpret_cast<const float*>(block.records + first + 4));
        // Variates of records 0, 1, 4, 5 | 2, 3, 6, 7, then put in order.
        const __m256 variates = _mm256_shuffle_ps(low, high, 0xDD);
        const __m256d ordered = _mm256_permute4x64_pd(_mm256_castps_pd(variates), 0xD8);
        uint32_t flipped = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castpd_ps(ordered)));
        if (attempts - first < AttemptsPerGroup)
            flipped &= (1u << (attempts - first)) - 1;
        const uint32_t shown = flipped & block.visibleMask[first / AttemptsPerGroup];
        flips += static_cast<uint32_t>(__builtin_popcount(flipped));
        const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(PackIndices[shown].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(PaintedAttempts + painted), _mm_shuffle_epi8(attemptNumbers, pick));
        painted += __builtin_popcount(shown);
        attemptNumbers = _mm_add_epi16(attemptNumbers, _mm_set1_epi16(AttemptsPerGroup));
    }
    const PainterOperation paint = PaintCellOperation;
    for (int k = 0; k < painted; ++k) {
        const int a = PaintedAttempts[k];
        const uint32_t site = block.sites[a];
        paint(static_cast<int32_t>(site & 0xFFFF), static_cast<int32_t>(site >> SiteColumnShift),
              static_cast<Spin>((block.records[a].variate >> 1) & 1));
    }
    return flips;
}
// All of a sweep's attempts in blocks, the next block's draws made before
// this block's painter calls; the order of the draws themselves is
// unchanged.
template <RowForm Form>
ISING_AVX2 uint64_t SweepBlocks(const SweepShape& shape)
{
    const VectorShape v = VectorShapeFor(shape);
    const RunBases bases = RunBasesFor(shape);
    uint64_t flips = 0;
    int current = 0;
    int attempts = std::min(AttemptsPerBlock, shape.attempts);
    FillRecords<Form>(Blocks[current], 0, attempts, shape, bases, v);
    for (int done = 0; attempts > 0;) {
        const int next = std::min(AttemptsPerBlock, shape.attempts - done - attempts);
        RunThenFill<Form>(Blocks[current], attempts, Blocks[1 - current], next, shape, bases, v);
        flips += PaintRecords(Blocks[current], attempts);
        done += attempts;
        current = 1 - current;
        attempts = next;
    }
    return flips;
}
}  // namespace

ISING_AVX2 void SiteIndicesAvx2(const uint32_t* draws, uint32_t* indices, int count, const SiteDivisor& divisor)
{
    const VectorShape v = VectorShapeFor(SweepShape{static_cast<int32_t>(divisor.side), 0, 0, divisor});
    for (int k = 0; k < count; k += AttemptsPerGroup) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + k), SiteIndices(r, v));
    }
}

uint64_t SweepAttemptsAvx2(const SweepShape& shape)
{
    if (shape.side > MaxWrappedSide)
        return SweepBlocks<RowForm::Words>(shape);
    WrapRows(shape.side);
    const uint64_t flips = SweepBlocks<RowForm::Wrapped>(shape);
    UnwrapRows(shape.side);
    return flips;
}

#endif
