#include "BitLattice.h"

#include "SpinLattice.h"

#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

static_assert(MaxBitRowBytes * 8 >= MaxLatticeSide, "a row of bits holds a lattice row");

alignas(64) uint8_t BitLattice[MaxBitLatticeBytes + BitLatticePadding];
int32_t BitRowBytes = BitRowBytesFor(DefaultLatticeSide);

namespace {
constexpr int SpinsPerByte = 8;
constexpr int SpinsPerPack = 16;

// ExpandedByte[b][k] = bit k of b, as a Spin: eight spins in one 16-byte copy.
struct EightSpins {
    Spin spin[SpinsPerByte];
};
constexpr std::array<EightSpins, 256> BuildExpandedBytes()
{
    std::array<EightSpins, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < SpinsPerByte; ++k)
            table[b].spin[k] = static_cast<Spin>((b >> k) & 1);
    return table;
}
constexpr std::array<EightSpins, 256> ExpandedByte = BuildExpandedBytes();

// Bit k of the result is row[k] & 1, for 16 spins.
inline uint32_t PackSixteen(const Spin* row)
{
#ifdef __SSE2__
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8));
    // Spins are 0 or 1: packed to bytes and moved to each byte's top bit.
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(_mm_packs_epi16(low, high), 7)));
#else
    // Four spins at a time as 16-bit fields of one number; one multiplication
    // moves field k's low bit to bit 45 + k, with no carries between terms.
    constexpr uint64_t lowBits = 0x0001000100010001u;
    constexpr uint64_t gather = 1 + (uint64_t{1} << 15) + (uint64_t{1} << 30) + (uint64_t{1} << 45);
    uint32_t bits = 0;
    for (int k = 0; k < 16; k += 4) {
        const uint64_t four = uint64_t{static_cast<uint16_t>(row[k])} | uint64_t{static_cast<uint16_t>(row[k + 1])} << 16 |
                              uint64_t{static_cast<uint16_t>(row[k + 2])} << 32 |
                              uint64_t{static_cast<uint16_t>(row[k + 3])} << 48;
        bits |= static_cast<uint32_t>((((four & lowBits) * gather) >> 45) & 0xF) << k;
    }
    return bits;
#endif
}
}  // namespace

void PackLattice()
{
    const int side = LatticeSideInUse();
    BitRowBytes = BitRowBytesFor(side);
    constexpr int spinsPerWord = 8 * BitWordBytes;
    const int wholeWords = side / spinsPerWord;
    for (int i = 0; i < side; ++i) {
        const Spin* const row = Lattice[i];
        uint8_t* const bits = BitLattice + i * BitRowBytes;
        // Every word written once, whole: the bits past the side are 0.
        for (int w = 0; w < wholeWords; ++w) {
            const Spin* const spins = row + w * spinsPerWord;
            const uint64_t word = uint64_t{PackSixteen(spins)} | uint64_t{PackSixteen(spins + 16)} << 16 |
                                  uint64_t{PackSixteen(spins + 32)} << 32 | uint64_t{PackSixteen(spins + 48)} << 48;
            StoreLittle64(bits + w * BitWordBytes, word);
        }
        if (wholeWords * spinsPerWord < side) {
            uint64_t word = 0;
            int j = wholeWords * spinsPerWord;
            for (; j + SpinsPerPack <= side; j += SpinsPerPack)
                word |= uint64_t{PackSixteen(row + j)} << (j % spinsPerWord);
            for (; j < side; ++j)
                word |= uint64_t(row[j] & 1) << (j % spinsPerWord);
            StoreLittle64(bits + wholeWords * BitWordBytes, word);
        }
    }
}

void UnpackLattice()
{
    const int side = LatticeSideInUse();
    const int wholeBytes = side / SpinsPerByte;
    for (int i = 0; i < side; ++i) {
        const uint8_t* const bits = BitLattice + i * BitRowBytes;
        Spin* const row = Lattice[i];
        for (int b = 0; b < wholeBytes; ++b)
            std::memcpy(row + b * SpinsPerByte, ExpandedByte[bits[b]].spin, sizeof(EightSpins));
        for (int j = wholeBytes * SpinsPerByte; j < side; ++j)
            row[j] = static_cast<Spin>(SpinBit(i, j));
    }
}
