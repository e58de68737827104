/*
 * Composes a frame's label and tells, pixel by pixel, which parts of its band are lit. Nothing is
 * drawn or kept here: LabelBandSize and LabelBandLit each work out the layout from the text and
 * the scale, so a caller must give both the same pair.
 */
#include "FrameLabel.h"

#include "ModelChoice.h"
#include "RunSettings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {
constexpr int LabelScaleDivisor = 2;   // a font pixel is half a spin's cell, at least one pixel

struct Glyph {
    char character;
    // Rows top to bottom; in each, the leftmost pixel is bit GlyphWidth - 1.
    uint8_t rows[GlyphHeight];
};

// A character newly used in FrameLabelText needs a glyph here, or it leaves a blank in the label.
constexpr Glyph Font[] = {
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'+', {0b00000, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0b00000}},
    {'e', {0b00000, 0b00000, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110}},
    {'p', {0b00000, 0b00000, 0b11110, 0b10001, 0b11110, 0b10000, 0b10000}},
    {'s', {0b00000, 0b00000, 0b01111, 0b10000, 0b01110, 0b00001, 0b11110}},
    {'w', {0b00000, 0b00000, 0b10001, 0b10001, 0b10101, 0b10101, 0b01010}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
};

// The glyph of c, or nullptr for a space or a character the font lacks.
const Glyph* GlyphOf(char c)
{
    const auto found = std::find_if(std::begin(Font), std::end(Font), [c](const Glyph& g) { return g.character == c; });
    return found == std::end(Font) ? nullptr : found;
}
}  // namespace

std::string FrameLabelText(long sweep, double temperature, int side, double field)
{
    std::string text = "sweep " + std::to_string(sweep) + "  T " + ShortestDecimal(temperature);
    if (side != DefaultLatticeSide)
        text += "  L " + std::to_string(side);
    if (field != DefaultField)
        text += "  H " + ShortestDecimal(field);
    return text;
}

int LabelScaleForCell(int cell)
{
    // Cell 5 gives 2; cell 1 would give 0, by which LabelBandLit would then divide, hence the
    // lower bound of 1.
    return std::max(1, cell / LabelScaleDivisor);
}

LabelBand LabelBandSize(const std::string& text, int scale)
{
    // Without this, the formula below would still give an empty text a band one column wide.
    if (text.empty())
        return {};
    // The last glyph has no gap after it, so one is taken off: 16 characters need 2 + 16 * 6 - 1 =
    // 97 columns, at scale 2 a band of 194 x 18 pixels.
    const int columns = 2 * LabelMargin + static_cast<int>(text.size()) * GlyphAdvance - (GlyphAdvance - GlyphWidth);
    const int rows = 2 * LabelMargin + GlyphHeight;
    return {columns * scale, rows * scale};
}

bool LabelBandLit(const std::string& text, int scale, int x, int y)
{
    const int column = x / scale - LabelMargin;
    const int row = y / scale - LabelMargin;
    // The left and top margins come out negative and must be turned away before the division
    // below, which rounds toward zero and would put column -1 in glyph 0.
    if (column < 0 || row < 0 || row >= GlyphHeight)
        return false;
    const int index = column / GlyphAdvance;
    const int inGlyph = column % GlyphAdvance;
    // The right margin falls in the gap column after the last glyph; the index test keeps an x
    // beyond the band from reading past the text.
    if (index >= static_cast<int>(text.size()) || inGlyph >= GlyphWidth)
        return false;
    const Glyph* glyph = GlyphOf(text[static_cast<size_t>(index)]);
    // At scale 2, x = 14 is column 6: glyph 1, its leftmost pixel, read from bit 4.
    return glyph != nullptr && (glyph->rows[row] >> (GlyphWidth - 1 - inGlyph) & 1) != 0;
}
