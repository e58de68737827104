// The sweep's bit copy of the lattice and the little-endian reads it relies
// on: the same bits on every byte order (this test also runs under qemu-user
// for a big-endian machine, see tests/portability_ci.sh).
#include "BitLattice.h"
#include "LittleEndian.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
class BitLatticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSimulationState();
        std::memset(BitLattice, 0, sizeof BitLattice);
    }
    void TearDown() override { ResetSimulationState(); }
};

// Byte k holds bits 8k ... 8k + 7 of the number, whatever the machine.
TEST_F(BitLatticeTest, LittleEndianNumbersPutByteZeroLowest)
{
    const uint8_t bytes[9] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x5A};
    EXPECT_EQ(LoadLittle16(bytes), 0x2301u);
    EXPECT_EQ(LoadLittle16(bytes + 1), 0x4523u);   // any alignment
    EXPECT_EQ(LoadLittle64(bytes), 0xEFCDAB8967452301u);
    EXPECT_EQ(LoadLittle64(bytes + 1), 0x5AEFCDAB89674523u);

    uint8_t stored[3] = {0, 0, 0};
    StoreLittle16(stored + 1, 0xBEEF);
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0xEF);
    EXPECT_EQ(stored[2], 0xBE);
}

// A single spin set, at positions chosen to reach every bit of a byte, both
// ends of a row and of the lattice, the last whole byte of a row and the
// spins after it, at sides whose rows take one word, a word and a bit, and
// many words: packing puts it at bit j % 8 of byte i * BitRowBytes + j / 8
// and nowhere else (rows as wide as their side's whole 64-bit words), a
// window read from the byte before shows it eight bits up, and unpacking
// gives back exactly the one spin.
TEST_F(BitLatticeTest, PackingPlacesEachSpinAtItsBit)
{
    const struct { int side, rowBytes; } sides[] = {
        {4, 8}, {5, 8}, {63, 8}, {64, 8}, {65, 16}, {250, 32}, {1000, 128}, {1024, 128}};
    for (const auto& shape : sides) {
        const int side = shape.side;
        SetLatticeSide(side);
        BuildNeighbourTables();
        struct Site { int i, j; };
        std::vector<Site> sites = {{0, 0}, {0, 1}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1},
                                   {side / 2, side - 2}, {side / 3, std::max(side / 8 * 8 - 1, 0)}, {side / 3, (side - 1) / 8 * 8}};
        for (const Site fixed : std::vector<Site>{{0, 7}, {0, 8}, {3, 13}, {7, 100}, {100, 239}, {100, 240},
                                                  {100, 247}, {100, 248}, {100, 249}, {123, 130}, {2, 1020}})
            if (fixed.i < side && fixed.j < side)
                sites.push_back(fixed);
        for (const Site& site : sites) {
            const std::string where = "side " + std::to_string(side) + ": " + std::to_string(site.i) + "," +
                                      std::to_string(site.j);
            std::memset(Lattice, 0, sizeof Lattice);
            Lattice[site.i][site.j] = 1;
            PackLattice();
            ASSERT_EQ(BitRowBytes, shape.rowBytes) << where;
            const int byte = site.i * BitRowBytes + site.j / 8;
            for (int b = 0; b < side * BitRowBytes; ++b)
                ASSERT_EQ(BitLattice[b], b == byte ? 1u << (site.j % 8) : 0u) << where << ", byte " << b;
            EXPECT_EQ(SpinBit(site.i, site.j), 1u) << where;
            if (site.j >= 8) {
                EXPECT_EQ(LoadBitWindow(BitLattice + byte - 1), 1u << (site.j % 8 + 8)) << where;
            }

            std::memset(Lattice, 0xFF, sizeof Lattice);   // every spin overwritten by the unpack
            UnpackLattice();
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j)
                    ASSERT_EQ(Lattice[i][j], (i == site.i && j == site.j) ? 1 : 0) << where << ": " << i << "," << j;
        }
    }
}

// A window written back changes only its two bytes, in the same order.
TEST_F(BitLatticeTest, WindowStoresTouchOnlyTheirTwoBytes)
{
    StoreBitWindow(BitLattice + 33, 0x8001u);
    for (int b = 0; b < MaxBitLatticeBytes; ++b)
        ASSERT_EQ(BitLattice[b], b == 33 ? 0x01 : b == 34 ? 0x80 : 0x00) << "byte " << b;
    EXPECT_EQ(SpinBit(1, 8), 1u);    // byte 33 = row 1, spins 8 ... 15
    EXPECT_EQ(SpinBit(1, 23), 1u);   // byte 34, bit 7
    EXPECT_EQ(LoadBitWindow(BitLattice + 33), 0x8001u);
}
}  // namespace
