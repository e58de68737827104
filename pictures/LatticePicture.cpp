#include "LatticePicture.h"

#include "FrameLabel.h"
#include "PngWriter.h"
#include "SpinLattice.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {
constexpr char PngSuffix[] = ".png";

bool CellInRange(int cell, std::string& error)
{
    if (cell >= MinCellPixels && cell <= MaxCellPixels)
        return true;
    error = "cell size " + std::to_string(cell) + " is outside " + std::to_string(MinCellPixels) + " ... " +
            std::to_string(MaxCellPixels);
    return false;
}

constexpr int MostSpinRowBytes = (MaxLatticeSide + 7) / 8;
// A block: the 8 spins of a picture byte, in as many rows as one word holds.
constexpr int SpinsAWord = static_cast<int>(sizeof(uint64_t) / sizeof(Spin));
static_assert(sizeof(uint64_t) % sizeof(Spin) == 0, "whole spins in a word");

// The picture at cell 1, one bit a spin, for the side in use: row j holds
// Lattice[0][j], Lattice[1][j] ... with the leftmost in the top bit, a bit
// set where the spin equals setFor, and the padding bits zero. Sized for the
// largest side, so kept out of the stack.
using SpinBits = unsigned char[MaxLatticeSide][MostSpinRowBytes];
SpinBits PackedBits;

// A word at a time: Lattice[i][j ...] is a word of spins, 0 or 1 each, so
// eight such words (i ... i + 7) shifted by 7 ... 0 and combined hold, spin
// k, the picture byte of row j + k. No bit leaves its spin, so the spins read
// back are right on every processor. A bit at a time, with the lattice read
// across its rows, cost more than a sweep for every frame.
void PackLatticeBits(Spin setFor, SpinBits& bits)
{
    const int side = CurrentLatticeSide();
    const int blockedColumns = side / 8 * 8;   // where the edges begin
    const int blockedRows = side / SpinsAWord * SpinsAWord;
    Spin ones[SpinsAWord];
    for (Spin& one : ones)
        one = 1;
    uint64_t flip = 0;
    if (setFor != 1)
        std::memcpy(&flip, ones, sizeof flip);
    std::memset(bits, 0, sizeof bits);
    for (int i0 = 0; i0 < blockedColumns; i0 += 8)
        for (int j0 = 0; j0 < blockedRows; j0 += SpinsAWord) {
            uint64_t lanes = 0;
            for (int m = 0; m < 8; ++m) {
                uint64_t spins = 0;
                std::memcpy(&spins, &Lattice[i0 + m][j0], sizeof spins);
                lanes |= (spins ^ flip) << (7 - m);
            }
            Spin rows[SpinsAWord];
            std::memcpy(rows, &lanes, sizeof rows);
            for (int k = 0; k < SpinsAWord; ++k)
                bits[j0 + k][i0 / 8] = static_cast<unsigned char>(rows[k]);
        }
    // The edges, spin by spin: the last spins of each row, and the last rows.
    for (int j = 0; j < side; ++j)
        for (int i = j < blockedRows ? blockedColumns : 0; i < side; ++i)
            if (Lattice[i][j] == setFor)
                bits[j][i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
}

// A row of the picture at cell pixels a spin, from a row of SpinBits: each
// spin's cell bits shifted in, a byte out for every eight.
void ExpandSpinRow(const unsigned char* spins, int cell, unsigned char* row)
{
    const int side = CurrentLatticeSide();
    if (cell == 1) {
        std::memcpy(row, spins, static_cast<size_t>((side + 7) / 8));
        return;
    }
    const uint32_t cellOfOnes = (1u << cell) - 1;
    uint32_t pending = 0;   // bits not yet stored, pendingCount of them, the first highest
    int pendingCount = 0;
    for (int i = 0; i < side; ++i) {
        const uint32_t spin = (spins[i / 8] >> (7 - i % 8)) & 1u;
        pending = (pending << cell) | (cellOfOnes & (0u - spin));
        pendingCount += cell;
        while (pendingCount >= 8) {
            pendingCount -= 8;
            *row++ = static_cast<unsigned char>(pending >> pendingCount);
        }
        pending &= (1u << pendingCount) - 1;
    }
    if (pendingCount > 0)   // the last byte, padded with zero bits
        *row = static_cast<unsigned char>(pending << (8 - pendingCount));
}

struct PngRows {
    int cell;
    PngPixelDepth depth;
    const SpinBits* bits;   // for OneBit: bits set for spin 1
    const std::string& label;
    int labelScale;
    LabelBand band;   // 0 x 0 without a label
};

// Row y of the label's band over the lattice's row in the buffer.
void DrawLabelRow(const PngRows& rows, int y, unsigned char* row)
{
    const int width = std::min(rows.band.width, CurrentLatticeSide() * rows.cell);
    for (int x = 0; x < width; ++x) {
        const bool lit = LabelBandLit(rows.label, rows.labelScale, x, y);
        if (rows.depth == PngPixelDepth::EightBit) {
            row[x] = lit ? 255 : 0;
            continue;
        }
        const auto bit = static_cast<unsigned char>(0x80 >> (x % 8));
        row[x / 8] = static_cast<unsigned char>(lit ? row[x / 8] | bit : row[x / 8] & ~bit);
    }
}

// PNG gray: 0 is black, so a pixel's value is its spin (times 255 at 8 bits).
void FillPngRow(int y, unsigned char* row, const void* context)
{
    const auto& rows = *static_cast<const PngRows*>(context);
    // The row above is still in the buffer: it is this one unless the label
    // was drawn over it.
    if (y % rows.cell != 0 && y > rows.band.height)
        return;
    const int j = y / rows.cell;
    if (rows.depth == PngPixelDepth::OneBit) {
        ExpandSpinRow((*rows.bits)[j], rows.cell, row);
    } else {
        for (int x = 0; x < CurrentLatticeSide() * rows.cell; ++x)
            row[x] = Lattice[x / rows.cell][j] != 0 ? 255 : 0;
    }
    if (y < rows.band.height)
        DrawLabelRow(rows, y, row);
}
}  // namespace

PictureFormat PictureFormatForPath(const std::string& path)
{
    const size_t suffixLength = sizeof PngSuffix - 1;
    if (path.size() < suffixLength)
        return PictureFormat::Pbm;
    for (size_t k = 0; k < suffixLength; ++k) {
        const unsigned char c = static_cast<unsigned char>(path[path.size() - suffixLength + k]);
        if (std::tolower(c) != PngSuffix[k])
            return PictureFormat::Pbm;
    }
    return PictureFormat::Png;
}

std::vector<unsigned char> EncodeLatticePbmCells(int cell)
{
    const int latticeSide = CurrentLatticeSide();
    const int side = latticeSide * cell;
    const size_t bytesPerRow = static_cast<size_t>((side + 7) / 8);
    const std::string header = "P4\n" + std::to_string(side) + " " + std::to_string(side) + "\n";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    bytes.resize(header.size() + bytesPerRow * static_cast<size_t>(side));
    unsigned char* out = bytes.data() + header.size();
    PackLatticeBits(0, PackedBits);   // PBM: a set bit is black, so bits mark spin 0
    for (int j = 0; j < latticeSide; ++j) {
        ExpandSpinRow(PackedBits[j], cell, out);
        for (int copy = 1; copy < cell; ++copy)
            std::memcpy(out + copy * bytesPerRow, out, bytesPerRow);
        out += cell * bytesPerRow;
    }
    return bytes;
}

bool EncodeLatticePng(int cell, PngPixelDepth depth, std::vector<unsigned char>& bytes, std::string& error)
{
    return EncodeLabelledLatticePng(cell, depth, std::string(), bytes, error);
}

bool EncodeLabelledLatticePng(int cell, PngPixelDepth depth, const std::string& label,
                              std::vector<unsigned char>& bytes, std::string& error)
{
    bytes.clear();
    if (!CellInRange(cell, error))
        return false;
    if (depth == PngPixelDepth::OneBit)
        PackLatticeBits(1, PackedBits);
    const int scale = LabelScaleForCell(cell);
    const PngRows rows{cell, depth, &PackedBits, label, scale, LabelBandSize(label, scale)};
    const int side = CurrentLatticeSide() * cell;
    const PngRowRepeats repeats = cell > 1 ? PngRowRepeats::Yes : PngRowRepeats::No;
    return EncodeGrayPng(side, side, depth == PngPixelDepth::OneBit ? 1 : 8, repeats, FillPngRow, &rows, bytes, error);
}

bool EncodeLatticePicture(PictureFormat format, int cell, std::vector<unsigned char>& bytes, std::string& error)
{
    if (format == PictureFormat::Png)
        return EncodeLatticePng(cell, PngPixelDepth::OneBit, bytes, error);
    bytes.clear();
    if (!CellInRange(cell, error))
        return false;
    bytes = EncodeLatticePbmCells(cell);
    return true;
}
