#pragma once
// A one-bit-per-spin copy of Lattice that the sweep works on: 8 KB, so all
// of it stays in the first-level cache, where Lattice (125 KB) does not.
//
// Bit j % 8 of BitLattice[i * BitRowBytes + j / 8] is Lattice[i][j]. The copy
// is made at the start of each sweep and written back at its end, so Lattice
// is right whenever anything outside the sweep reads it.

#include "LittleEndian.h"
#include "SpinLattice.h"

#include <cstdint>

constexpr int BitRowBytes = 32;                  // LatticeSide bits in 256
static_assert(LatticeSide <= BitRowBytes * 8);
constexpr int BitLatticeBytes = LatticeSide * BitRowBytes;
// Readers load 8 bytes at any byte of a row; the padding keeps the last
// row's loads inside the array.
constexpr int BitLatticePadding = 16;

extern uint8_t BitLattice[BitLatticeBytes + BitLatticePadding];

// Lattice[i][j] as held in the copy.
inline uint32_t SpinBit(int32_t i, int32_t j)
{
    return (BitLattice[i * BitRowBytes + j / 8] >> (j % 8)) & 1u;
}

// The 16 spins from bit 0 of window on, bit k = spin k, read and written as
// one number (little-endian, so the same bits on every machine).
inline uint32_t LoadBitWindow(const uint8_t* window)
{
    return LoadLittle16(window);
}

inline void StoreBitWindow(uint8_t* window, uint32_t bits)
{
    StoreLittle16(window, static_cast<uint16_t>(bits));
}

void PackLattice();     // Lattice -> BitLattice
void UnpackLattice();   // BitLattice -> Lattice
