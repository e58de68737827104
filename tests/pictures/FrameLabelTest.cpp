// The frames' label: its text, and its band's pixels against a drawing by
// hand and at every scale.
#include "FrameLabel.h"

#include "ModelChoice.h"
#include "RunControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The band of "T 2.4" at scale 1, '#' lit: a margin of one pixel, then
// each glyph 5 wide with one column between.
const std::vector<std::string> DrawnT24 = {
    "...............................",
    ".#####........###...........#..",
    "...#.........#...#.........##..",
    "...#.............#........#.#..",
    "...#............#........#..#..",
    "...#...........#.........#####.",
    "...#..........#.....##......#..",
    "...#.........#####..##......#..",
    "...............................",
};

// Asks LabelBandLit about each pixel of the band that LabelBandSize reports and returns one string
// per row, top row first, in the same form as DrawnT24. A text with no band gives an empty vector.
std::vector<std::string> BandPicture(const std::string& text, int scale)
{
    const LabelBand band = LabelBandSize(text, scale);
    std::vector<std::string> rows(static_cast<size_t>(band.height), std::string(static_cast<size_t>(band.width), '.'));
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x)
            if (LabelBandLit(text, scale, x, y))
                rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    return rows;
}

class FrameLabelTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
};

TEST_F(FrameLabelTest, BandOfAKnownTextIsTheDrawing)
{
    const std::vector<std::string> band = BandPicture("T 2.4", 1);
    // Must stop the test on a mismatch: the loop below runs to the band's height and would read
    // past the end of DrawnT24 if the band were taller.
    ASSERT_EQ(band.size(), DrawnT24.size());
    for (size_t y = 0; y < band.size(); ++y)
        EXPECT_EQ(band[y], DrawnT24[y]) << "row " << y;
}

TEST_F(FrameLabelTest, EachFontPixelIsAScaleSquare)
{
    const std::string text = "sweep 125893  T 2.269185314213022";
    const LabelBand one = LabelBandSize(text, 1);
    // Pixel (x, y) at a scale must equal pixel (x / scale, y / scale) at scale 1. With scale 3,
    // columns 6, 7 and 8 all read column 2. The size asserts come first because they keep the
    // divided coordinates inside the scale 1 band.
    for (const int scale : {2, 3, 8}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const LabelBand band = LabelBandSize(text, scale);
        ASSERT_EQ(band.width, one.width * scale);
        ASSERT_EQ(band.height, one.height * scale);
        // Counts every differing pixel, but only the first three are reported one by one; the
        // check after the loops then shows the total.
        int wrong = 0;
        for (int y = 0; y < band.height; ++y)
            for (int x = 0; x < band.width; ++x)
                if (LabelBandLit(text, scale, x, y) != LabelBandLit(text, 1, x / scale, y / scale) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FrameLabelTest, EveryCharacterALabelCanHoldIsDrawn)
{
    // ShortestDecimal writes tiny or huge numbers with an exponent.
    const std::string characters = "0123456789.-+epswHLT" + FrameLabelText(1, 1e-150, 4, -1e300);
    // The label appended above brings in whatever characters the exponents of 1e-150 and -1e300
    // are written with. Repeated characters are merely checked again.
    for (const char c : characters) {
        // A space has no lit pixels, so it would fail the count below.
        if (c == ' ')
            continue;
        const std::string text(1, c);
        // A character without a glyph is drawn blank, so a count of zero reveals it.
        int lit = 0;
        for (int y = 0; y < LabelBandSize(text, 1).height; ++y)
            for (int x = 0; x < LabelBandSize(text, 1).width; ++x)
                lit += LabelBandLit(text, 1, x, y);
        EXPECT_GT(lit, 0) << "'" << c << "'";
    }
    EXPECT_EQ(BandPicture(" ", 1), BandPicture("?", 1));   // a missing glyph is a space
}

TEST_F(FrameLabelTest, TextNamesTheSweepTAndWhatIsNotTheDefault)
{
    const struct {
        long sweep;
        double temperature;
        int side;
        double field;
        const char* text;
    } cases[] = {
        {500, 2.4, DefaultLatticeSide, DefaultField, "sweep 500  T 2.4"},
        {0, 2.269185314213022, DefaultLatticeSide, DefaultField, "sweep 0  T 2.269185314213022"},
        {125893, 1.8, 64, DefaultField, "sweep 125893  T 1.8  L 64"},
        {10, 3, DefaultLatticeSide, -0.1, "sweep 10  T 3  H -0.1"},
        {1, 1e-150, 1024, 2, "sweep 1  T 1e-150  L 1024  H 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameLabelText(c.sweep, c.temperature, c.side, c.field), c.text) << c.text;
}

TEST_F(FrameLabelTest, BandSizeAndScaleFollowTheTextAndCell)
{
    // An empty text has no band at all, not even the margins.
    EXPECT_EQ(LabelBandSize("", 3).width, 0);
    EXPECT_EQ(LabelBandSize("", 3).height, 0);
    // Five glyphs of 5, four gaps and two margins: 25 + 4 + 2 = 31 columns.
    EXPECT_EQ(LabelBandSize("T 2.4", 1).width, static_cast<int>(DrawnT24[0].size()));
    EXPECT_EQ(LabelBandSize("T 2.4", 1).height, static_cast<int>(DrawnT24.size()));
    // Half the cell, rounded down but at least 1: cell 5 gives 2, and cell 1 still gives 1.
    const int scales[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {16, 8}};
    for (const auto& c : scales)
        EXPECT_EQ(LabelScaleForCell(c[0]), c[1]) << "cell " << c[0];
}
}  // namespace
