#pragma once
// A one-bit-per-spin copy of Lattice that the sweep works on: 8 KB at the
// window's side, so all of it stays in the first-level cache, where Lattice
// does not.
//
// Bit j % 8 of BitLattice[i * BitRowBytes + j / 8] is Lattice[i][j]; the bits
// of a row past the side are 0. The copy is made at the start of each sweep
// and written back at its end, so Lattice is right whenever anything outside
// the sweep reads it.

#include "LittleEndian.h"
#include "ModelChoice.h"

#include <cstdint>

// A row takes whole 64-bit words, no more than its side needs: 32 bytes at
// 250, 128 at 1024. Rows only as wide as the side keep a small lattice's
// copy small (the sweep's loads then spread over fewer cache lines).
constexpr int BitWordBytes = 8;
constexpr int BitRowBytesFor(int side)
{
    return (side + 8 * BitWordBytes - 1) / (8 * BitWordBytes) * BitWordBytes;
}
constexpr int MaxBitRowBytes = BitRowBytesFor(MaxLatticeSide);
constexpr int MaxBitLatticeBytes = MaxLatticeSide * MaxBitRowBytes;   // 128 KB
// Readers load 8 bytes at any byte of a row; the padding keeps the last
// row's loads inside the array.
constexpr int BitLatticePadding = 16;

extern uint8_t BitLattice[MaxBitLatticeBytes + BitLatticePadding];
// The row stride of the copy: BitRowBytesFor(the side in use), set by
// PackLattice. Read by the sweep's kernels and the measurements.
extern int32_t BitRowBytes;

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

// The same for the 32 spins from bit 0 of window on.
inline uint32_t LoadWideBitWindow(const uint8_t* window)
{
    return LoadLittle32(window);
}

inline void StoreWideBitWindow(uint8_t* window, uint32_t bits)
{
    StoreLittle32(window, bits);
}

// Lattice -> BitLattice at the side in use, rows BitRowBytes apart.
void PackLattice();
// BitLattice -> Lattice at the side in use.
void UnpackLattice();
