#pragma once
// The page's lattice picture: each visible cell (i, j) is a 4 x 4 square at
// canvas pixels 4i ... 4i+3 by 4j ... 4j+3, in CellColour[spin].
//
// The page keeps the picture, one RGBA pixel per cell; the painter only
// writes into it, and PresentPagePicture draws it on the canvas, scaled.
// Run control presents it before every wait (a yield to the browser, a
// pause, the end of a run), so the canvas is never more than one frame
// behind the lattice and the last picture stays when a run ends.

#include "SimulationTypes.h"

#include <cstdint>

// The download's cells: as `ising-batch --cell 4` draws them.
constexpr int DownloadCellPixels = 4;

// The painter handed to the simulation: colours cell (i, j); 0 <= i, j < 170,
// spin 0 or 1 (callers guarantee). Counts its calls.
void PaintPageCell(int32_t i, int32_t j, Spin spin);
// Painter calls since the page was loaded.
uint64_t PagePaintCount();
// Draws the picture on the canvas, if anything changed since the last time.
void PresentPagePicture();
// Has the script download the whole lattice as it stands, as `ising-batch
// --cell 4 --snapshot name` draws it (x = i, y = j, black spin 0, white
// spin 1), as a PNG file called name. Between passes.
void DownloadLatticePicture(const char* name);
