#include "LatticePicture.h"

#include "PngWriter.h"
#include "SpinLattice.h"

#include <cctype>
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

// Row j of the picture at one bit per pixel, leftmost pixel in the top bit:
// the bit is set where the spin equals setFor. Spin by spin, each one's cell
// bits shifted in, a byte out every eight: a division a pixel cost more than
// a sweep for every frame.
void PackLatticeRow(int j, int cell, Spin setFor, unsigned char* row)
{
    unsigned pending = 0;   // bits not yet stored, the first in the highest place
    int pendingCount = 0;
    for (int i = 0; i < LatticeSide; ++i) {
        const unsigned bit = Lattice[i][j] == setFor ? 1u : 0u;
        for (int k = 0; k < cell; ++k) {
            pending = (pending << 1) | bit;
            if (++pendingCount == 8) {
                *row++ = static_cast<unsigned char>(pending);
                pending = 0;
                pendingCount = 0;
            }
        }
    }
    if (pendingCount > 0)   // the last byte, padded with zero bits
        *row = static_cast<unsigned char>(pending << (8 - pendingCount));
}

struct PngRows {
    int cell;
    PngPixelDepth depth;
};

// PNG gray: 0 is black, so a pixel's value is its spin (times 255 at 8 bits).
void FillPngRow(int y, unsigned char* row, const void* context)
{
    const auto& rows = *static_cast<const PngRows*>(context);
    if (y % rows.cell != 0)
        return;   // the row above, still in the buffer
    const int j = y / rows.cell;
    if (rows.depth == PngPixelDepth::OneBit) {
        PackLatticeRow(j, rows.cell, 1, row);
        return;
    }
    for (int x = 0; x < LatticeSide * rows.cell; ++x)
        row[x] = Lattice[x / rows.cell][j] != 0 ? 255 : 0;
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
    const int side = LatticeSide * cell;
    const size_t bytesPerRow = static_cast<size_t>((side + 7) / 8);
    const std::string header = "P4\n" + std::to_string(side) + " " + std::to_string(side) + "\n";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    bytes.resize(header.size() + bytesPerRow * static_cast<size_t>(side));
    unsigned char* out = bytes.data() + header.size();
    for (int j = 0; j < LatticeSide; ++j) {
        // PBM: a set bit is black, so bits mark spin 0.
        PackLatticeRow(j, cell, 0, out);
        for (int copy = 1; copy < cell; ++copy)
            std::memcpy(out + copy * bytesPerRow, out, bytesPerRow);
        out += cell * bytesPerRow;
    }
    return bytes;
}

bool EncodeLatticePng(int cell, PngPixelDepth depth, std::vector<unsigned char>& bytes, std::string& error)
{
    bytes.clear();
    if (!CellInRange(cell, error))
        return false;
    const PngRows rows{cell, depth};
    const int side = LatticeSide * cell;
    return EncodeGrayPng(side, side, depth == PngPixelDepth::OneBit ? 1 : 8, FillPngRow, &rows, bytes, error);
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
