// The AVX2 kernel for the window's side alone, as it was (FixedSideKernels.h):
// only the names of its constants and entry point differ.
//
// Each attempt is an 8-byte record (below), filled eight at a time with AVX2
// from draws made for those eight straight from the stream's table into
// registers, run with bit-field extraction, and the visible flips listed
// eight records at a time before the painter calls. Filling the next block
// is interleaved with running this one. The draws need no buffer of their
// own: a block's 24 KB of them would be written and read again beside the
// table and the records, more than a first-level cache holds.
#include "FixedSideKernels.h"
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
constexpr int AttemptsPerMaskByte = 8;

// One attempt, 8 bytes, read as one little-endian 64-bit word.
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

// Two blocks' records: one is run while the next one's are filled.
alignas(64) AttemptRecord BlockRecords[2][AttemptsPerBlock];
// Bit a % 8 of byte a / 8 set iff attempt a's site is visible.
uint8_t BlockVisibleMask[2][AttemptsPerBlock / AttemptsPerMaskByte];
// The block's visible flips, by attempt number; with room for one 8-entry
// vector store past the last.
uint16_t PaintedAttempts[AttemptsPerBlock + AttemptsPerMaskByte];

// The attempt at an edge site, its record filled as the vector form fills
// the others.
void RunEdgeRecord(AttemptRecord& record)
{
    const int32_t i = record.offset & 0xFF;
    const int32_t j = record.offset >> 8;
    uint32_t index = 0;
    const int64_t flip = FixedSideEdgeAttempt(i, j, record.variate & ~EdgeFlag, index);
    record.code = static_cast<uint8_t>(index & 7);
    record.variate = static_cast<uint32_t>(flip);
}

// The records of attempts the vector form does not cover (fewer than eight).
void FillRecordsScalar(const int32_t* draws, AttemptRecord* records, uint8_t* visibleMask, int attempts)
{
    for (int a = 0; a < attempts; ++a) {
        const uint32_t i = static_cast<uint32_t>(draws[a * DrawsPerAttempt]) % FixedSide;
        const uint32_t j = static_cast<uint32_t>(draws[a * DrawsPerAttempt + 1]) % FixedSide;
        const uint32_t variate = static_cast<uint32_t>(draws[a * DrawsPerAttempt + 2]);
        const bool edge = (i - 1 >= FixedSide - 2) | (j - 1 >= FixedSide - 2);
        const uint32_t left = j - 1;
        AttemptRecord& record = records[a];
        record.offset = static_cast<uint16_t>(edge ? i | j << 8 : i * FixedRowBytes + left / 8);
        record.shift = static_cast<uint8_t>(edge ? EdgeMarker : left % 8);
        record.code = edge ? 0 : NeighbourhoodBits;
        record.variate = variate | (edge ? EdgeFlag : 0);
        uint8_t& mask = visibleMask[a / AttemptsPerMaskByte];
        if (a % AttemptsPerMaskByte == 0)
            mask = 0;
        mask |= static_cast<uint8_t>(((i < VisibleSide) & (j < VisibleSide)) << (a % AttemptsPerMaskByte));
    }
}

// Hands a visible flip to the painter: the site and the spin it now has.
inline void PaintRecord(PainterOperation paint, const AttemptRecord& record)
{
    int32_t i, j;
    if (record.shift == EdgeMarker) {
        i = record.offset & 0xFF;
        j = record.offset >> 8;
    } else {
        i = record.offset / FixedRowBytes;
        j = record.offset % FixedRowBytes * 8 + record.shift + 1;
    }
    paint(i, j, static_cast<Spin>(1 - ((record.code >> 1) & 1)));
}

// Bits 0-15 of a 64-bit record word, read as a bit-field extraction control
// for the centre row, become the control for the middle bit alone when
// this is added: start + 1, length 3 -> 1.
constexpr uint64_t CentreToMiddleBit = 1 - (2 << 8);
// ceil(2^39 / 250) = 2^39 / 250 + 0.448: for r < 2^31, r M / 2^39 exceeds
// r / 250 by less than 0.0018, less than the 1/250 that r / 250 stays below
// the next integer, so floor(r M / 2^39) is exactly floor(r / 250).
constexpr uint32_t Mod250Multiplier = 0x83126E98u;

// r mod 250 in each 32-bit lane, for 0 <= r < 2^31.
ISING_AVX2 inline __m256i Mod250(__m256i r)
{
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(Mod250Multiplier));
    const __m256i evenQuotients = _mm256_srli_epi64(_mm256_mul_epu32(r, multiplier), 39);
    const __m256i oddQuotients = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(r, 32), multiplier), 7);
    const __m256i quotients = _mm256_blend_epi32(evenQuotients, oddQuotients, 0xAA);
    // The remainder is below 256, so the low 16 bits of r - 250 q suffice.
    const __m256i remainders = _mm256_sub_epi16(r, _mm256_mullo_epi16(quotients, _mm256_set1_epi32(FixedSide)));
    return _mm256_and_si256(remainders, _mm256_set1_epi32(0xFF));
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
ISING_AVX2 inline void FillEightRecords(const GroupDraws& draws, AttemptRecord* records, uint8_t* visibleMask, int a)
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
    const __m256i i = Mod250(rowDraws), j = Mod250(columnDraws);

    const __m256i lower = _mm256_min_epu32(i, j), higher = _mm256_max_epu32(i, j);
    const __m256i edge = _mm256_or_si256(_mm256_cmpeq_epi32(lower, _mm256_setzero_si256()),
                                         _mm256_cmpeq_epi32(higher, _mm256_set1_epi32(FixedSide - 1)));
    const __m256i visible = _mm256_cmpgt_epi32(_mm256_set1_epi32(VisibleSide), higher);
    const __m256i left = _mm256_sub_epi32(j, _mm256_set1_epi32(1));
    // The first 32 bits of each record: offset | shift << 16 | code << 24.
    const __m256i interior = _mm256_or_si256(
        _mm256_add_epi32(_mm256_slli_epi32(i, 5), _mm256_srli_epi32(left, 3)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(left, _mm256_set1_epi32(7)), 16),
                        _mm256_set1_epi32(NeighbourhoodBits << 24)));
    const __m256i onEdge = _mm256_or_si256(_mm256_or_si256(i, _mm256_slli_epi32(j, 8)),
                                           _mm256_set1_epi32(EdgeMarker << 16));
    const __m256i firstHalves = _mm256_blendv_epi8(interior, onEdge, edge);
    const __m256i secondHalves =
        _mm256_or_si256(variates, _mm256_and_si256(edge, _mm256_set1_epi32(static_cast<int>(EdgeFlag))));
    const __m256i low = _mm256_unpacklo_epi32(firstHalves, secondHalves);    // records 0, 1 | 4, 5
    const __m256i high = _mm256_unpackhi_epi32(firstHalves, secondHalves);   // records 2, 3 | 6, 7
    __m128i* const out = reinterpret_cast<__m128i*>(records + a);
    _mm_storeu_si128(out, _mm256_castsi256_si128(low));
    _mm_storeu_si128(out + 1, _mm256_castsi256_si128(high));
    _mm_storeu_si128(out + 2, _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(out + 3, _mm256_extracti128_si256(high, 1));
    visibleMask[a / AttemptsPerMaskByte] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(visible)));
}

constexpr uint32_t DrawsPerGroup = AttemptsPerMaskByte * DrawsPerAttempt;

// Eight entries of the table from draw n - back on (no wrap).
ISING_AVX2 inline __m256i Tap(uint32_t n, uint32_t back, uint32_t k)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(RandomTable + ((n - back) & RandomIndexMask) + k));
}

// The next 24 draws of the stream, made as NextRandom would make them:
// eight at a time straight from the table where none of the positions
// written or read wraps around its end, else one by one.
ISING_AVX2 inline GroupDraws NextGroupDraws()
{
    const uint32_t n = RandomCounter + 1;
    bool wraps = false;
    for (uint32_t back : {0u, RandomTap1, RandomTap2, RandomTap3, RandomTap4})
        wraps |= ((n - back) & RandomIndexMask) > RandomIndexMask + 1 - DrawsPerGroup;
    __m256i v[DrawsPerGroup / 8];
    if (wraps) {
        alignas(32) int32_t draws[DrawsPerGroup];
        for (uint32_t k = 0; k < DrawsPerGroup; ++k)
            draws[k] = NextRandom();
        for (uint32_t k = 0; k < DrawsPerGroup / 8; ++k)
            v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(draws + 8 * k));
    } else {
        int32_t* const out = RandomTable + (n & RandomIndexMask);
        for (uint32_t k = 0; k < DrawsPerGroup / 8; ++k) {
            v[k] = _mm256_xor_si256(_mm256_xor_si256(Tap(n, RandomTap1, 8 * k), Tap(n, RandomTap2, 8 * k)),
                                    _mm256_xor_si256(Tap(n, RandomTap3, 8 * k), Tap(n, RandomTap4, 8 * k)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * k), v[k]);
        }
        RandomCounter += DrawsPerGroup;
    }
    return {v[0], v[1], v[2]};
}

ISING_AVX2 void FillRecords(AttemptRecord* records, uint8_t* visibleMask, int attempts)
{
    const int vectorised = attempts / AttemptsPerMaskByte * AttemptsPerMaskByte;
    for (int a = 0; a < vectorised; a += AttemptsPerMaskByte)
        FillEightRecords(NextGroupDraws(), records, visibleMask, a);
    if (vectorised < attempts) {
        int32_t spare[DrawsPerGroup];
        const int rest = attempts - vectorised;
        for (int k = 0; k < rest * DrawsPerAttempt; ++k)
            spare[k] = NextRandom();
        FillRecordsScalar(spare, records + vectorised, visibleMask + vectorised / AttemptsPerMaskByte, rest);
    }
}

// One attempt, each neighbourhood read by bit-field extraction straight from
// the loaded little-endian words, controlled by the record.
ISING_AVX2 inline void RunAttempt(AttemptRecord* record)
{
    uint64_t word;
    std::memcpy(&word, record, sizeof word);
    if (static_cast<int64_t>(word) < 0) {   // EdgeFlag, the top bit of the variate
        RunEdgeRecord(*record);
        return;
    }
    uint8_t* const row = BitLattice + static_cast<uint16_t>(word);
    const uint64_t control = word >> 16;   // the extraction uses bits 0-15 only
    uint64_t centre, up, down;
    std::memcpy(&centre, row, sizeof centre);
    std::memcpy(&up, row - FixedRowBytes, sizeof up);
    std::memcpy(&down, row + FixedRowBytes, sizeof down);
    const uint64_t neighbourhood = __builtin_ia32_bextr_u64(centre, control);
    const uint64_t middleBit = control + CentreToMiddleBit;
    const uint64_t vertical = __builtin_ia32_bextr_u64(up, middleBit) + __builtin_ia32_bextr_u64(down, middleBit);
    const int64_t flip =
        (static_cast<int64_t>(word >> 32) - FixedThreshold[neighbourhood + (vertical << VerticalShift)]) >> 63;
    centre ^= (static_cast<uint64_t>(flip) & 2) << (control & 63);
    std::memcpy(row, &centre, sizeof centre);
    record->code = static_cast<uint8_t>(neighbourhood);
    record->variate = static_cast<uint32_t>(flip);
}

ISING_AVX2 void RunRecords(AttemptRecord* records, int attempts)
{
    for (int a = 0; a < attempts; ++a)
        RunAttempt(records + a);
}

// The attempts are scalar work and the filling vector work; interleaved,
// eight of each at a time, they overlap in the processor.
ISING_AVX2 void RunThenFill(AttemptRecord* records, int attempts, AttemptRecord* nextRecords,
                            uint8_t* nextVisibleMask, int nextAttempts)
{
    const int groups = std::min(attempts, nextAttempts) / AttemptsPerMaskByte;
    for (int g = 0; g < groups; ++g) {
        FillEightRecords(NextGroupDraws(), nextRecords, nextVisibleMask, g * AttemptsPerMaskByte);
        for (int a = g * AttemptsPerMaskByte; a < (g + 1) * AttemptsPerMaskByte; ++a)
            RunAttempt(records + a);
    }
    const int done = groups * AttemptsPerMaskByte;
    RunRecords(records + done, attempts - done);
    FillRecords(nextRecords + done, nextVisibleMask + groups, nextAttempts - done);
}

// The flips are found eight records at a time from the variates' top bits,
// and the visible ones packed into a list first, so that the painter loop
// has no branch on the outcome.
ISING_AVX2 uint32_t PaintRecords(const AttemptRecord* records, const uint8_t* visibleMask, int attempts)
{
    uint32_t flips = 0;
    int painted = 0;
    __m128i attemptNumbers = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (int first = 0; first < attempts; first += AttemptsPerMaskByte) {
        const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(records + first));
        const __m256 high = _mm256_loadu_ps(reinterpret_cast<const float*>(records + first + 4));
        // Variates of records 0, 1, 4, 5 | 2, 3, 6, 7, then put in order.
        const __m256 variates = _mm256_shuffle_ps(low, high, 0xDD);
        const __m256d ordered = _mm256_permute4x64_pd(_mm256_castps_pd(variates), 0xD8);
        uint32_t flipped = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castpd_ps(ordered)));
        if (attempts - first < AttemptsPerMaskByte)
            flipped &= (1u << (attempts - first)) - 1;
        const uint32_t shown = flipped & visibleMask[first / AttemptsPerMaskByte];
        flips += static_cast<uint32_t>(__builtin_popcount(flipped));
        const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(PackIndices[shown].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(PaintedAttempts + painted), _mm_shuffle_epi8(attemptNumbers, pick));
        painted += __builtin_popcount(shown);
        attemptNumbers = _mm_add_epi16(attemptNumbers, _mm_set1_epi16(AttemptsPerMaskByte));
    }
    const PainterOperation paint = PaintCellOperation;
    for (int k = 0; k < painted; ++k)
        PaintRecord(paint, records[PaintedAttempts[k]]);
    return flips;
}

}  // namespace

// The next block's draws are made before this block's painter calls; the
// order of the draws themselves is unchanged.
ISING_AVX2 uint64_t FixedSideAttemptsAvx2()
{
    uint64_t flips = 0;
    int current = 0;
    int attempts = std::min(AttemptsPerBlock, FixedAttempts);
    FillRecords(BlockRecords[current], BlockVisibleMask[current], attempts);
    for (int done = 0; attempts > 0;) {
        const int next = std::min(AttemptsPerBlock, FixedAttempts - done - attempts);
        RunThenFill(BlockRecords[current], attempts, BlockRecords[1 - current],
                    BlockVisibleMask[1 - current], next);
        flips += PaintRecords(BlockRecords[current], BlockVisibleMask[current], attempts);
        done += attempts;
        current = 1 - current;
        attempts = next;
    }
    return flips;
}

#endif
