// The sweep's stages in AVX2 and BMI1/BMI2, chosen at run time; each gives
// exactly the bits of its plain form in SweepBlock.cpp.
#include "SweepBlock.h"

#ifdef ISING_HAVE_AVX2_SWEEP

#include "BitLattice.h"
#include "SpinLattice.h"
#include "WindowOperations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

#define ISING_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {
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
    const __m256i remainders = _mm256_sub_epi16(r, _mm256_mullo_epi16(quotients, _mm256_set1_epi32(LatticeSide)));
    return _mm256_and_si256(remainders, _mm256_set1_epi32(0xFF));
}

ISING_AVX2 inline __m256i LoadHalves(const int32_t* low, const int32_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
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
}  // namespace

// Attempts a ... a + 7: their 24 draws are loaded as three vectors whose
// 128-bit halves hold attempts 0-3 and 4-7, so that every shuffle stays
// within a half.
ISING_AVX2 inline void FillEightRecords(const int32_t* draws, AttemptRecord* records, uint8_t* visibleMask, int a)
{
    const int32_t* const d = draws + a * DrawsPerAttempt;
    // Per half: A = i0 j0 u0 i1, B = j1 u1 i2 j2, C = u2 i3 j3 u3.
    const __m256i A = LoadHalves(d, d + 12), B = LoadHalves(d + 4, d + 16), C = LoadHalves(d + 8, d + 20);
    const __m256i rowDraws =
        _mm256_shuffle_epi32(_mm256_blend_epi32(_mm256_blend_epi32(A, B, 0x44), C, 0x22), _MM_SHUFFLE(1, 2, 3, 0));
    const __m256i columnDraws =
        _mm256_shuffle_epi32(_mm256_blend_epi32(_mm256_blend_epi32(A, B, 0x99), C, 0x44), _MM_SHUFFLE(2, 3, 0, 1));
    const __m256i variates =
        _mm256_shuffle_epi32(_mm256_blend_epi32(_mm256_blend_epi32(A, B, 0x22), C, 0x99), _MM_SHUFFLE(3, 0, 1, 2));
    const __m256i i = Mod250(rowDraws), j = Mod250(columnDraws);

    const __m256i lower = _mm256_min_epu32(i, j), higher = _mm256_max_epu32(i, j);
    const __m256i edge = _mm256_or_si256(_mm256_cmpeq_epi32(lower, _mm256_setzero_si256()),
                                         _mm256_cmpeq_epi32(higher, _mm256_set1_epi32(LatticeSide - 1)));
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

ISING_AVX2 void FillRecordsAvx2(const int32_t* draws, AttemptRecord* records, uint8_t* visibleMask, int attempts)
{
    const int vectorised = attempts / AttemptsPerMaskByte * AttemptsPerMaskByte;
    for (int a = 0; a < vectorised; a += AttemptsPerMaskByte)
        FillEightRecords(draws, records, visibleMask, a);
    if (vectorised < attempts)
        FillRecordsPortable(draws + vectorised * DrawsPerAttempt, records + vectorised,
                            visibleMask + vectorised / AttemptsPerMaskByte, attempts - vectorised);
}

// As RunRecordsPortable, with each neighbourhood read by bit-field
// extraction straight from the loaded words, controlled by the record.
ISING_AVX2 inline void RunAttempt(AttemptRecord* record)
{
    uint64_t word;
    std::memcpy(&word, record, sizeof word);
    if (static_cast<int64_t>(word) < 0) {   // EdgeFlag, the top bit of the variate
        RunEdgeAttempt(*record);
        return;
    }
    uint8_t* const row = BitLattice + static_cast<uint16_t>(word);
    const uint64_t control = word >> 16;   // the extraction uses bits 0-15 only
    uint64_t centre, up, down;
    std::memcpy(&centre, row, sizeof centre);
    std::memcpy(&up, row - BitRowBytes, sizeof up);
    std::memcpy(&down, row + BitRowBytes, sizeof down);
    const uint64_t neighbourhood = __builtin_ia32_bextr_u64(centre, control);
    const uint64_t middleBit = control + CentreToMiddleBit;
    const uint64_t vertical = __builtin_ia32_bextr_u64(up, middleBit) + __builtin_ia32_bextr_u64(down, middleBit);
    const int64_t flip =
        (static_cast<int64_t>(word >> 32) - FlipThreshold[neighbourhood + (vertical << VerticalShift)]) >> 63;
    centre ^= (static_cast<uint64_t>(flip) & 2) << (control & 63);
    std::memcpy(row, &centre, sizeof centre);
    record->code = static_cast<uint8_t>(neighbourhood);
    record->variate = static_cast<uint32_t>(flip);
}

ISING_AVX2 void RunRecordsAvx2(AttemptRecord* records, int attempts)
{
    for (int a = 0; a < attempts; ++a)
        RunAttempt(records + a);
}

// The attempts are scalar work and the filling vector work; interleaved,
// eight of each at a time, they overlap in the processor.
ISING_AVX2 void RunThenFillAvx2(AttemptRecord* records, int attempts, const int32_t* nextDraws,
                                AttemptRecord* nextRecords, uint8_t* nextVisibleMask, int nextAttempts)
{
    const int groups = std::min(attempts, nextAttempts) / AttemptsPerMaskByte;
    for (int g = 0; g < groups; ++g) {
        FillEightRecords(nextDraws, nextRecords, nextVisibleMask, g * AttemptsPerMaskByte);
        for (int a = g * AttemptsPerMaskByte; a < (g + 1) * AttemptsPerMaskByte; ++a)
            RunAttempt(records + a);
    }
    const int done = groups * AttemptsPerMaskByte;
    RunRecordsAvx2(records + done, attempts - done);
    FillRecordsAvx2(nextDraws + done * DrawsPerAttempt, nextRecords + done, nextVisibleMask + groups,
                    nextAttempts - done);
}

// The flips are found eight records at a time from the variates' top bits,
// and the visible ones packed into a list first, so that the painter loop
// has no branch on the outcome.
ISING_AVX2 uint32_t PaintRecordsAvx2(const AttemptRecord* records, const uint8_t* visibleMask, int attempts)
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

#endif
