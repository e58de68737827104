#include "PagePicture.h"

#include "RunControl.h"
#include "SpinLattice.h"

#include <emscripten.h>

namespace {
constexpr uint32_t Opaque = 0xFF000000u;

// Bytes R, G, B, A per cell, rows of VisibleSide cells: the layout of the
// canvas's ImageData. 0x00BBGGRR as the simulation keeps colours is that
// order already, read as a little-endian word.
uint32_t Picture[VisibleSide * VisibleSide];
uint64_t PaintCount;
bool Changed;
}  // namespace

// Copies the picture into the 170 x 170 canvas that holds it and draws that
// on the visible canvas at 4 x 4 pixels a cell, without smoothing.
EM_JS(void, DrawPicture, (const uint32_t* pixels, int side), {
    Module.drawPicture(new Uint8ClampedArray(HEAPU8.buffer, pixels, side * side * 4));
});

void PaintPageCell(int32_t i, int32_t j, Spin spin)
{
    Picture[j * VisibleSide + i] = Opaque | CellColour[spin];
    Changed = true;
    ++PaintCount;
}

uint64_t PagePaintCount()
{
    return PaintCount;
}

void PresentPagePicture()
{
    if (!Changed)
        return;
    Changed = false;
    DrawPicture(Picture, VisibleSide);
}

EM_JS(void, DownloadScriptPicture, (const Spin* spins, int side, int cell, const char* name), {
    Module.downloadPicture(new Int16Array(HEAP16.buffer, spins, side * side), side, cell, UTF8ToString(name));
});

namespace {
// The lattice of the side in use, row after row without the array's
// padding to its largest side: the script reads side x side spins.
Spin Packed[MaxLatticeSide * MaxLatticeSide];
}  // namespace

void DownloadLatticePicture(const char* name)
{
    const int side = LatticeSideInUse();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            Packed[i * side + j] = Lattice[i][j];
    DownloadScriptPicture(Packed, side, DownloadCellPixels, name);
}
