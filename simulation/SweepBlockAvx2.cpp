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
#include "SweepBlock.h"

#ifdef ISING_HAVE_AVX2_SWEEP

#include "BitLattice.h"
#include "RandomStream.h"
#include "SpinLattice.h"
#include "WindowOperations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

#define ISING_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {
constexpr int AttemptsPerBlock = 2048;   // 16 KB of records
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
// Edge site: the variate has EdgeFlag set; the site is in the block's sites.
//
// After the run: code holds the site's left, self and right spins as found
// (bits 0, 1, 2), variate is 0xFFFFFFFF if the spin flipped and 0 if not.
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

    const __m256i lower = _mm256_min_epu32(i, j), higher = _mm256_max_epu32(i, j);
    const __m256i edge = _mm256_or_si256(_mm256_cmpeq_epi32(lower, _mm256_setzero_si256()),
                                         _mm256_cmpeq_epi32(higher, v.lastIndex));
    const __m256i visible = _mm256_cmpgt_epi32(_mm256_set1_epi32(VisibleSide), higher);
    const __m256i left = _mm256_sub_epi32(j, _mm256_set1_epi32(1));
    // The first 32 bits of each record: offset | shift << 16 | code << 24.
    // The row's words fit 16 bits, so their product does too.
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi16(i, v.rowWords), _mm256_srli_epi32(left, 4));
    const __m256i firstHalves =
        _mm256_or_si256(_mm256_and_si256(offset, _mm256_set1_epi32(0xFFFF)),
                        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(left, _mm256_set1_epi32(WindowWordBits - 1)), 16),
                                        _mm256_set1_epi32(NeighbourhoodBits << 24)));
    const __m256i secondHalves =
        _mm256_or_si256(variates, _mm256_and_si256(edge, _mm256_set1_epi32(static_cast<int>(EdgeFlag))));
    const __m256i low = _mm256_unpacklo_epi32(firstHalves, secondHalves);    // records 0, 1 | 4, 5
    const __m256i high = _mm256_unpackhi_epi32(firstHalves, secondHalves);   // records 2, 3 | 6, 7
    __m128i* const out = reinterpret_cast<__m128i*>(block.records + a);
    _mm_storeu_si128(out, _mm256_castsi256_si128(low));
    _mm_storeu_si128(out + 1, _mm256_castsi256_si128(high));
    _mm_storeu_si128(out + 2, _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(out + 3, _mm256_extracti128_si256(high, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block.sites + a),
                        _mm256_or_si256(i, _mm256_slli_epi32(j, SiteColumnShift)));
    block.visibleMask[a / AttemptsPerGroup] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(visible)));
}

// The records of attempts the vector form does not cover (fewer than eight).
void FillRecordsScalar(const int32_t* draws, BlockData& block, int first, int attempts, const SweepShape& shape)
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
        record.offset = static_cast<uint16_t>(i * static_cast<uint32_t>(shape.rowBytes / WindowWordBytes) + left / WindowWordBits);
        record.shift = static_cast<uint8_t>(left % WindowWordBits);
        record.code = NeighbourhoodBits;
        record.variate = variate | (edge ? EdgeFlag : 0);
        block.sites[a] = i | j << SiteColumnShift;
        uint8_t& mask = block.visibleMask[a / AttemptsPerGroup];
        if (a % AttemptsPerGroup == 0)
            mask = 0;
        mask |= static_cast<uint8_t>(((i < VisibleSide) & (j < VisibleSide)) << (a % AttemptsPerGroup));
    }
}

// Where the fill takes its draws: the table's positions written (draw n)
// and read (n - tap) move on together, so within a stretch in which none of
// the five wraps round the table's end, one index serves all five.
struct DrawCursor {
    uint32_t next;           // the number of the next draw
    uint32_t groupsLeft;     // groups that fit before one of the positions wraps
    uint32_t index;          // into the five runs below
    int32_t* out;
    const int32_t* tap[4];
};

ISING_AVX2 inline void BeginStretch(DrawCursor& cursor)
{
    const uint32_t n = cursor.next;
    const uint32_t position = n & RandomIndexMask;
    uint32_t room = RandomTableSize - position;
    const uint32_t taps[] = {RandomTap1, RandomTap2, RandomTap3, RandomTap4};
    for (int t = 0; t < 4; ++t) {
        const uint32_t source = (n - taps[t]) & RandomIndexMask;
        room = std::min(room, RandomTableSize - source);
        cursor.tap[t] = RandomTable + source;
    }
    // Runs of a group no longer than the shortest tap never read what they write.
    static_assert(DrawsPerGroup <= RandomTap1, "a group's draws depend only on earlier groups");
    cursor.groupsLeft = room / DrawsPerGroup;
    cursor.index = 0;
    cursor.out = RandomTable + position;
}

ISING_AVX2 inline __m256i LoadEight(const int32_t* from)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

ISING_AVX2 inline __m256i XorTaps(const DrawCursor& cursor, uint32_t k)
{
    return _mm256_xor_si256(_mm256_xor_si256(LoadEight(cursor.tap[0] + k), LoadEight(cursor.tap[1] + k)),
                            _mm256_xor_si256(LoadEight(cursor.tap[2] + k), LoadEight(cursor.tap[3] + k)));
}

// The next 24 draws of the stream, made as NextRandom would make them:
// eight at a time straight from the table where none of the positions
// written or read wraps around its end, else one by one.
ISING_AVX2 inline GroupDraws NextGroupDraws(DrawCursor& cursor)
{
    if (cursor.groupsLeft == 0) {
        BeginStretch(cursor);
        if (cursor.groupsLeft == 0) {
            alignas(32) int32_t draws[DrawsPerGroup];
            RandomCounter = cursor.next - 1;
            for (uint32_t k = 0; k < DrawsPerGroup; ++k)
                draws[k] = NextRandom();
            cursor.next += DrawsPerGroup;
            return {LoadEight(draws), LoadEight(draws + 8), LoadEight(draws + 16)};
        }
    }
    const uint32_t k = cursor.index;
    GroupDraws g{XorTaps(cursor, k), XorTaps(cursor, k + 8), XorTaps(cursor, k + 16)};
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor.out + k), g.first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor.out + k + 8), g.second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor.out + k + 16), g.third);
    cursor.index = k + DrawsPerGroup;
    cursor.next += DrawsPerGroup;
    --cursor.groupsLeft;
    return g;
}

// The records of attempts first ... first + attempts - 1 of block.
ISING_AVX2 void FillRecords(DrawCursor& cursor, BlockData& block, int first, int attempts, const SweepShape& shape,
                            const VectorShape& v)
{
    const int end = first + attempts / AttemptsPerGroup * AttemptsPerGroup;
    for (int a = first; a < end; a += AttemptsPerGroup)
        FillGroup(NextGroupDraws(cursor), block, a, v);
    const int rest = first + attempts - end;
    if (rest > 0) {
        int32_t spare[DrawsPerGroup];
        RandomCounter = cursor.next - 1;
        for (int k = 0; k < rest * DrawsPerAttempt; ++k)
            spare[k] = NextRandom();
        cursor.next += static_cast<uint32_t>(rest * DrawsPerAttempt);
        cursor.groupsLeft = 0;
        FillRecordsScalar(spare, block, end, rest, shape);
    }
}

// The attempt at an edge site, its record filled as the run fills the others.
[[gnu::noinline]] void RunEdgeRecord(AttemptRecord& record, uint32_t site)
{
    uint32_t index = 0;
    const int64_t flip = RunEdgeAttempt(static_cast<int32_t>(site & 0xFFFF), static_cast<int32_t>(site >> SiteColumnShift),
                                        record.variate & ~EdgeFlag, index);
    record.code = static_cast<uint8_t>(index & 7);
    record.variate = static_cast<uint32_t>(flip);
}

// Bits 0-15 of the control for the centre row's three bits become the
// control for the middle bit alone when this is added: start + 1, length 3
// -> 1.
constexpr uint32_t CentreToMiddleBit = 1 - (2 << 8);

// The lattice and the thresholds, where the attempts find them.
struct RunBases {
    uint8_t* centre;         // BitLattice
    const uint8_t* up;       // BitLattice - BitRowBytes
    const uint8_t* down;     // BitLattice + BitRowBytes
    const uint32_t* threshold;
};

// One attempt, each neighbourhood read by bit-field extraction straight from
// the loaded little-endian words, controlled by the record.
[[gnu::always_inline]] ISING_AVX2 inline void RunAttempt(AttemptRecord& record, uint32_t site, const RunBases& bases)
{
    const uint32_t variate = record.variate;
    if (__builtin_expect(variate >= EdgeFlag, 0)) {
        RunEdgeRecord(record, site);
        return;
    }
    const size_t at = size_t{record.offset} * WindowWordBytes;
    uint16_t control16;
    std::memcpy(&control16, &record.shift, sizeof control16);
    const uint32_t control = control16;
    uint64_t centre, up, down;
    std::memcpy(&centre, bases.centre + at, sizeof centre);
    std::memcpy(&up, bases.up + at, sizeof up);
    std::memcpy(&down, bases.down + at, sizeof down);
    const uint32_t neighbourhood = static_cast<uint32_t>(__builtin_ia32_bextr_u64(centre, control));
    const uint32_t middleBit = control + CentreToMiddleBit;
    const uint32_t vertical = static_cast<uint32_t>(__builtin_ia32_bextr_u64(up, middleBit) + __builtin_ia32_bextr_u64(down, middleBit));
    const uint32_t flip = -static_cast<uint32_t>(variate < bases.threshold[neighbourhood + (vertical << VerticalShift)]);
    centre ^= uint64_t{flip & 2} << (control & 63);
    std::memcpy(bases.centre + at, &centre, sizeof centre);
    record.code = static_cast<uint8_t>(neighbourhood);
    record.variate = flip;
}

[[gnu::always_inline]] ISING_AVX2 inline void RunGroup(BlockData& block, int a, const RunBases& bases)
{
    RunAttempt(block.records[a], block.sites[a], bases);
    RunAttempt(block.records[a + 1], block.sites[a + 1], bases);
    RunAttempt(block.records[a + 2], block.sites[a + 2], bases);
    RunAttempt(block.records[a + 3], block.sites[a + 3], bases);
    RunAttempt(block.records[a + 4], block.sites[a + 4], bases);
    RunAttempt(block.records[a + 5], block.sites[a + 5], bases);
    RunAttempt(block.records[a + 6], block.sites[a + 6], bases);
    RunAttempt(block.records[a + 7], block.sites[a + 7], bases);
}

// The attempts are scalar work and the filling vector work; interleaved,
// eight of each at a time, they overlap in the processor.
ISING_AVX2 void RunThenFill(BlockData& block, int attempts, BlockData& next, int nextAttempts, DrawCursor& cursor,
                            const SweepShape& shape, const VectorShape& v)
{
    const RunBases bases{BitLattice, BitLattice - shape.rowBytes, BitLattice + shape.rowBytes, FlipThreshold};
    const int groups = std::min(attempts, nextAttempts) / AttemptsPerGroup;
    for (int g = 0; g < groups; ++g) {
        FillGroup(NextGroupDraws(cursor), next, g * AttemptsPerGroup, v);
        RunGroup(block, g * AttemptsPerGroup, bases);
    }
    int a = groups * AttemptsPerGroup;
    for (; a + AttemptsPerGroup <= attempts; a += AttemptsPerGroup)
        RunGroup(block, a, bases);
    for (; a < attempts; ++a)
        RunAttempt(block.records[a], block.sites[a], bases);
    const int filled = groups * AttemptsPerGroup;
    FillRecords(cursor, next, filled, nextAttempts - filled, shape, v);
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
              static_cast<Spin>(1 - ((block.records[a].code >> 1) & 1)));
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

// The next block's draws are made before this block's painter calls; the
// order of the draws themselves is unchanged.
ISING_AVX2 uint64_t SweepAttemptsAvx2(const SweepShape& shape)
{
    const VectorShape v = VectorShapeFor(shape);
    DrawCursor cursor{};
    cursor.next = RandomCounter + 1;
    uint64_t flips = 0;
    int current = 0;
    int attempts = std::min(AttemptsPerBlock, shape.attempts);
    FillRecords(cursor, Blocks[current], 0, attempts, shape, v);
    for (int done = 0; attempts > 0;) {
        const int next = std::min(AttemptsPerBlock, shape.attempts - done - attempts);
        RunThenFill(Blocks[current], attempts, Blocks[1 - current], next, cursor, shape, v);
        RandomCounter = cursor.next - 1;
        flips += PaintRecords(Blocks[current], attempts);
        done += attempts;
        current = 1 - current;
        attempts = next;
    }
    return flips;
}

#endif
