#include "LatticePicture.h"

#include "FrameLabel.h"
#include "PngWriter.h"
#include "SpinLattice.h"

#include <algorithm>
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
// the bit is set where the spin equals setFor.
void PackLatticeRow(int j, int cell, Spin setFor, unsigned char* row)
{
    const int width = LatticeSide * cell;
    std::memset(row, 0, static_cast<size_t>((width + 7) / 8));
    for (int x = 0; x < width; ++x)
        if (Lattice[x / cell][j] == setFor)
            row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

struct PngRows {
    int cell;
    PngPixelDepth depth;
    const std::string& label;
    int labelScale;
    LabelBand band;   // 0 x 0 without a label
};

// Row y of the label's band over the lattice's row in the buffer.
void DrawLabelRow(const PngRows& rows, int y, unsigned char* row)
{
    const int width = std::min(rows.band.width, LatticeSide * rows.cell);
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
        PackLatticeRow(j, rows.cell, 1, row);
    } else {
        for (int x = 0; x < LatticeSide * rows.cell; ++x)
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
    return EncodeLabelledLatticePng(cell, depth, std::string(), bytes, error);
}

bool EncodeLabelledLatticePng(int cell, PngPixelDepth depth, const std::string& label,
                              std::vector<unsigned char>& bytes, std::string& error)
{
    bytes.clear();
    if (!CellInRange(cell, error))
        return false;
    const int scale = LabelScaleForCell(cell);
    const PngRows rows{cell, depth, label, scale, LabelBandSize(label, scale)};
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
