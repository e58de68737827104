#pragma once
// A frame's label: a line such as "sweep 500  T 2.4" drawn, white on black,
// in a band at the top left corner of the picture, in a built-in 5 x 7
// bitmap font, so that a movie made of the frames shows where it is.

#include <string>

constexpr int GlyphWidth = 5;    // font pixels
constexpr int GlyphHeight = 7;
constexpr int GlyphAdvance = GlyphWidth + 1;   // a column of black between glyphs
constexpr int LabelMargin = 1;   // font pixels of black around the text

// The label of a frame after sweep sweeps: "sweep S  T T", followed by
// "  L SIDE" for a side other than DefaultLatticeSide and "  H FIELD" for a
// field other than DefaultField, numbers as ShortestDecimal gives them.
std::string FrameLabelText(long sweep, double temperature, int side, double field);

// Picture pixels a font pixel takes for a picture of that cell size: a
// label that stays readable as the picture grows.
int LabelScaleForCell(int cell);

// The band's size in picture pixels: the text and its margin, each font
// pixel scale x scale. 0 x 0 for an empty text. Contract: scale >= 1.
struct LabelBand {
    int width = 0;
    int height = 0;
};
LabelBand LabelBandSize(const std::string& text, int scale);

// Whether pixel (x, y) of the band is lit (a stroke of a glyph; the rest of
// the band is black). The font has the digits, '.', '-', '+', ' ' and the
// letters e, p, s, w, H, L and T; any other character is drawn as a space.
// Contract: scale >= 1, 0 <= x < width and 0 <= y < height of
// LabelBandSize(text, scale).
bool LabelBandLit(const std::string& text, int scale, int x, int y);
