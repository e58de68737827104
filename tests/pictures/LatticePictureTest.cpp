// Pictures of the lattice: PBM at every cell size against the snapshot
// encoder and the lattice itself, PNG decoded with libpng against the PBM.
#include "FrameLabel.h"
#include "LatticePicture.h"
#include "PngWriter.h"
#include "SnapshotFile.h"

#include "RandomStream.h"
#include "RunControl.h"
#include "SpinLattice.h"

#include <png.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// The PBM encoder ising-batch had before pictures took a cell size, kept as
// the picture that cell 1 must still give byte for byte.
std::vector<unsigned char> EncodeLatticePbm()
{
    const std::string header = "P4\n" + std::to_string(DefaultLatticeSide) + " " + std::to_string(DefaultLatticeSide) + "\n";
    // Rows are rounded up to whole bytes: 250 columns give 257 / 8 = 32 bytes, the last with 2
    // pixels and 6 bits of padding.
    constexpr int bytesPerRow = (DefaultLatticeSide + 7) / 8;
    std::vector<unsigned char> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + bytesPerRow * DefaultLatticeSide);
    for (int j = 0; j < DefaultLatticeSide; ++j) {            // image row y = j
        for (int byte = 0; byte < bytesPerRow; ++byte) {
            unsigned char packed = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int i = byte * 8 + bit;        // image column x = i
                // The test on i comes first, so the padding columns 250 ... 255 are not looked up
                // in the lattice and their bits stay 0. The leftmost pixel is the highest bit of
                // its byte.
                if (i < DefaultLatticeSide && Lattice[i][j] == 0)
                    packed |= static_cast<unsigned char>(0x80 >> bit);   // 1 is black in PBM
            }
            bytes.push_back(packed);
        }
    }
    return bytes;
}

// A decoded picture: one byte a pixel, 0 black, 255 white.
struct Gray {
    // A picture of size 0 by 0 is how both decoders report failure; the size checks in the tests
    // then catch it.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    // Rows follow one another from the top. The cast makes the product a size_t, and there is no
    // range check, so callers stay within width and height.
    unsigned char At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Binary PBM by hand: the format is three lines of header and packed bits.
Gray DecodePbm(const std::vector<unsigned char>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    Gray image;
    // Filled by %zn with the characters sscanf has read, which it does not count among its
    // results, hence the 2 below. For "250 250" it is 7, and the pixels start at 3 + 7 + 1 = 11.
    size_t used = 0;
    if (text.rfind("P4\n", 0) != 0 || std::sscanf(text.c_str() + 3, "%d %d%zn", &image.width, &image.height, &used) != 2)
        return {};
    size_t offset = 3 + used + 1;   // the single newline after the height
    const size_t bytesPerRow = static_cast<size_t>(image.width + 7) / 8;
    // The length must match exactly: a missing or an extra byte gives the empty picture, and the
    // loop below relies on every row being there.
    if (bytes.size() != offset + bytesPerRow * image.height)
        return {};
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y, offset += bytesPerRow)
        for (int x = 0; x < image.width; ++x) {
            // Pixel x = 10 is in byte 1 of its row at shift 7 - 2 = 5, counted from the lowest
            // bit.
            const bool black = (bytes[offset + x / 8] >> (7 - x % 8)) & 1;
            image.pixels[static_cast<size_t>(y) * image.width + x] = black ? 0 : 255;
        }
    return image;
}

// PNG through libpng's own reader, converted to 8-bit gray.
Gray DecodePng(const std::vector<unsigned char>& bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return {};
    // The format is set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it. Asking for gray turns one-bit files into 0 and 255 as
    // well, so both depths compare with the PBM.
    png.format = PNG_FORMAT_GRAY;
    Gray image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return {};
    return image;
}

// The header's bit depth and colour type (IHDR follows the 8-byte signature).
int PngBitDepth(const std::vector<unsigned char>& bytes) { return bytes.size() > 25 ? bytes[24] : -1; }
// Signature 8, chunk length 4, chunk type 4, width 4 and height 4 bytes make 24, so the depth is
// byte 24 and the colour type byte 25. A shorter input gives -1, which matches no colour type.
int PngColourType(const std::vector<unsigned char>& bytes) { return bytes.size() > 25 ? bytes[25] : -1; }

// Pixel (x, y) shows spin Lattice[x / cell][y / cell], at the side set.
void ExpectShowsLattice(const Gray& image, int cell)
{
    // A wrong size ends this helper before the loop, which would otherwise index the lattice by a
    // size it does not have. Only the helper returns; the calling test goes on.
    ASSERT_EQ(image.width, CurrentLatticeSide() * cell);
    ASSERT_EQ(image.height, CurrentLatticeSide() * cell);
    // Each wrong pixel is counted, but only the first three are printed, so a picture that is
    // wrong all over does not flood the output.
    int wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) != (Lattice[x / cell][y / cell] != 0 ? 255 : 0) && ++wrong <= 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
    EXPECT_EQ(wrong, 0);
}

// A named way to fill the global lattice. It is run after ResetSimulationState: the "all spin 0"
// case does nothing and shows the lattice as the reset left it.
struct LatticeCase {
    const char* name;
    std::function<void()> fill;
};

// The first start configuration after launch, and patterns that show a
// swapped axis, an inverted colour or a lost edge at once.
const std::vector<LatticeCase>& Lattices()
{
    // Tests also pick cases by position: 0 is the first start, 2 is all spin 1 and 3 is the
    // stripes. A new case belongs at the end, or those indices must change with it.
    static const std::vector<LatticeCase> cases = {
        {"first start configuration",
         [] {
             // The outcome has to be the same on each run, since a later test compares it with ten
             // known spins and a known count of ones.
             SeedRandomTable(RunSeed);
             BuildNeighbourTables();
             FillStartConfiguration();
         }},
        {"all spin 0", [] {}},
        {"all spin 1",
         [] {
             for (auto& row : Lattice)
                 for (Spin& spin : row)
                     spin = 1;
         }},
        {"stripes along i, last row and column set",
         [] {
             // Because i is the image column, the stripes stand upright, three columns apart; with
             // swapped axes they would lie flat. The set row j = 249 is the bottom line of the
             // picture, so a lost last row shows.
             for (int i = 0; i < DefaultLatticeSide; ++i)
                 for (int j = 0; j < DefaultLatticeSide; ++j)
                     Lattice[i][j] = i % 3 == 0 || i == DefaultLatticeSide - 1 || j == DefaultLatticeSide - 1;
         }},
    };
    return cases;
}

// Lattice and side are global state shared by the tests, so it is reset both before and after each
// one. Otherwise a side set in one test would still hold in the next.
class LatticePictureTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulationState(); }
    void TearDown() override { ResetSimulationState(); }

    // Does no reset of its own and relies on SetUp having just done one.
    static void FillFirstStart() { Lattices()[0].fill(); }
};

TEST_F(LatticePictureTest, PbmAtCellOneIsTheSnapshotByteForByte)
{
    for (const LatticeCase& c : Lattices()) {
        SCOPED_TRACE(c.name);
        // Needed between cases too: "all spin 0" sets nothing and would otherwise show the case
        // before it.
        ResetSimulationState();
        c.fill();
        EXPECT_EQ(EncodeLatticePbmCells(1), EncodeLatticePbm());
    }
}

TEST_F(LatticePictureTest, PbmShowsEverySpinAsACellSquare)
{
    // 7: a row of 1750 pixels ends inside a byte.
    for (const int cell : {1, 2, 4, 7, 16}) {
        for (const LatticeCase& c : Lattices()) {
            SCOPED_TRACE(std::string(c.name) + ", cell " + std::to_string(cell));
            ResetSimulationState();
            c.fill();
            const std::vector<unsigned char> pbm = EncodeLatticePbmCells(cell);
            const std::string side = std::to_string(DefaultLatticeSide * cell);
            // The header is "P4", two numbers, a space and two newlines: 5 characters plus twice
            // the digits. For side 1750 that is 5 + 8 = 13.
            EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + 5 + 2 * side.size()), "P4\n" + side + " " + side + "\n");
            ExpectShowsLattice(DecodePbm(pbm), cell);
        }
    }
}

TEST_F(LatticePictureTest, PbmRowPaddingIsZero)
{
    // A row of 1750 pixels takes 219 bytes and leaves 2 bits over. White is 0 in PBM, so every
    // byte after the header must be 0.
    Lattices()[2].fill();   // all white: only padding could set a bit
    const std::vector<unsigned char> pbm = EncodeLatticePbmCells(7);
    const std::string header = "P4\n1750 1750\n";
    for (size_t k = header.size(); k < pbm.size(); ++k)
        ASSERT_EQ(pbm[k], 0) << "byte " << k;
}

// The PNG is compared with the PBM and also with the lattice itself, so a mistake shared by both
// encoders would not pass.
TEST_F(LatticePictureTest, PngDecodesToThePbmPicture)
{
    for (const int cell : {1, 4, 16}) {
        for (const PngPixelDepth depth : {PngPixelDepth::OneBit, PngPixelDepth::EightBit}) {
            for (const LatticeCase& c : Lattices()) {
                const int bits = depth == PngPixelDepth::OneBit ? 1 : 8;
                SCOPED_TRACE(std::string(c.name) + ", cell " + std::to_string(cell) + ", " + std::to_string(bits) + " bit");
                ResetSimulationState();
                c.fill();
                std::vector<unsigned char> png;
                std::string error;
                ASSERT_TRUE(EncodeLatticePng(cell, depth, png, error)) << error;
                // Both depths decode to the same gray pixels, so only the header can show that the
                // depth asked for was used.
                EXPECT_EQ(PngBitDepth(png), bits);
                EXPECT_EQ(PngColourType(png), PNG_COLOR_TYPE_GRAY);
                const Gray decoded = DecodePng(png);
                const Gray pbm = DecodePbm(EncodeLatticePbmCells(cell));
                ASSERT_EQ(decoded.width, pbm.width);
                ASSERT_EQ(decoded.height, pbm.height);
                // Compared inside EXPECT_TRUE so that a failure does not print the vectors, which
                // hold 16 million pixels at cell 16.
                EXPECT_TRUE(decoded.pixels == pbm.pixels);
                ExpectShowsLattice(decoded, cell);
            }
        }
    }
}

// Makes the same lattice with and without a label and checks each pixel: in the band it follows
// LabelBandLit, elsewhere it equals the plain picture.
TEST_F(LatticePictureTest, LabelledPngIsTheLatticeOutsideTheBandAndTheLabelInIt)
{
    // 5: the band (18 rows at scale 2) ends inside a cell's rows; 1: a text
    // wider than the 250-pixel picture is cut off at its edge.
    const std::string label = "sweep 125893  T 2.269185314213022  L 64  H -0.125";
    for (const int cell : {1, 2, 5, 16}) {
        for (const PngPixelDepth depth : {PngPixelDepth::OneBit, PngPixelDepth::EightBit}) {
            SCOPED_TRACE("cell " + std::to_string(cell) + (depth == PngPixelDepth::OneBit ? ", 1 bit" : ", 8 bit"));
            ResetSimulationState();
            Lattices()[3].fill();
            std::vector<unsigned char> plainPng, labelledPng;
            std::string error;
            ASSERT_TRUE(EncodeLatticePng(cell, depth, plainPng, error)) << error;
            ASSERT_TRUE(EncodeLabelledLatticePng(cell, depth, label, labelledPng, error)) << error;
            const Gray plain = DecodePng(plainPng), labelled = DecodePng(labelledPng);
            ASSERT_EQ(labelled.width, plain.width);
            ASSERT_EQ(labelled.height, plain.height);
            const int scale = LabelScaleForCell(cell);
            const LabelBand band = LabelBandSize(label, scale);
            int wrong = 0, lit = 0;
            // The loop runs over the picture and not over the band, so the part of a long label
            // beyond the right edge is not asked for.
            for (int y = 0; y < plain.height; ++y)
                for (int x = 0; x < plain.width; ++x) {
                    // The band starts at the top left corner, so a pixel's place in the picture is
                    // also its place in the band.
                    const bool inBand = x < band.width && y < band.height;
                    const int expected = inBand ? (LabelBandLit(label, scale, x, y) ? 255 : 0) : plain.At(x, y);
                    lit += inBand && expected == 255;
                    if (labelled.At(x, y) != expected && ++wrong <= 3)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            EXPECT_EQ(wrong, 0);
            // Without this, a label with no lit pixel would pass as a plain black band.
            EXPECT_GT(lit, 0);
        }
    }
}

TEST_F(LatticePictureTest, EmptyLabelGivesThePlainPngByteForByte)
{
    FillFirstStart();
    for (const int cell : {1, 3}) {
        SCOPED_TRACE(cell);
        std::vector<unsigned char> plain, labelled;
        std::string error;
        ASSERT_TRUE(EncodeLatticePicture(PictureFormat::Png, cell, plain, error)) << error;
        // One bit is the depth EncodeLatticePicture uses for PNG; at eight bits the bytes could
        // not be equal.
        ASSERT_TRUE(EncodeLabelledLatticePng(cell, PngPixelDepth::OneBit, "", labelled, error)) << error;
        EXPECT_EQ(labelled, plain);
    }
}

TEST_F(LatticePictureTest, FirstStartConfigurationShowsItsKnownFirstColumn)
{
    // Lattice[0][0 ... 9] of the first start configuration after launch
    // (from the model's description): at x = 0, y = 0 ... 9.
    const int firstColumn[] = {0, 0, 0, 1, 1, 1, 1, 0, 1, 1};
    FillFirstStart();
    constexpr int cell = 4;
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(EncodeLatticePicture(PictureFormat::Png, cell, png, error)) << error;
    const Gray image = DecodePng(png);
    ASSERT_EQ(image.width, DefaultLatticeSide * cell);
    // Ten spins of 4 by 4 pixels: each spin must fill its whole square, so spin j covers rows 4j
    // ... 4j + 3.
    for (int j = 0; j < 10; ++j)
        for (int y = j * cell; y < (j + 1) * cell; ++y)
            for (int x = 0; x < cell; ++x)
                EXPECT_EQ(image.At(x, y), firstColumn[j] * 255) << "x " << x << ", y " << y;
    // 31366 of its 62500 spins are 1, so as many cells are white.
    long white = 0;
    for (const unsigned char pixel : image.pixels)
        white += pixel == 255;
    // At cell 4 each spin gives 16 pixels, so 31366 * 16 = 501856 must be white.
    EXPECT_EQ(white, 31366L * cell * cell);
}

// A lattice of another side set before its Start: its own size, each spin
// in its place, in both formats (7 cells of 3: rows that end inside a byte).
TEST_F(LatticePictureTest, PictureHasTheSideSet)
{
    for (const int side : {MinLatticeSide, 7, 17, 64}) {
        SCOPED_TRACE("side " + std::to_string(side));
        ResetSimulationState();
        // The side is set after the reset, which brings back the default side, and before the
        // tables and the start configuration are made for it.
        SetLatticeSide(side);
        SeedRandomTable(RunSeed);
        BuildNeighbourTables();
        FillStartConfiguration();
        constexpr int cell = 3;
        const std::vector<unsigned char> pbm = EncodeLatticePbmCells(cell);
        const std::string pixels = std::to_string(side * cell);
        EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + 5 + 2 * pixels.size()), "P4\n" + pixels + " " + pixels + "\n");
        ExpectShowsLattice(DecodePbm(pbm), cell);
        std::vector<unsigned char> png;
        std::string error;
        ASSERT_TRUE(EncodeLatticePng(cell, PngPixelDepth::EightBit, png, error)) << error;
        ExpectShowsLattice(DecodePng(png), cell);
    }
}

// EncodeLatticePicture must give exactly what the encoder of the chosen format gives, with PNG at
// one bit a pixel.
TEST_F(LatticePictureTest, PictureFollowsTheFormat)
{
    FillFirstStart();
    for (const int cell : {1, 3}) {
        SCOPED_TRACE(cell);
        std::vector<unsigned char> bytes, png;
        std::string error;
        ASSERT_TRUE(EncodeLatticePicture(PictureFormat::Pbm, cell, bytes, error)) << error;
        EXPECT_EQ(bytes, EncodeLatticePbmCells(cell));
        // The vector still holds the PBM from above, so this also shows that old contents are
        // replaced and not added to.
        ASSERT_TRUE(EncodeLatticePicture(PictureFormat::Png, cell, bytes, error)) << error;
        ASSERT_TRUE(EncodeLatticePng(cell, PngPixelDepth::OneBit, png, error)) << error;
        EXPECT_EQ(bytes, png);
    }
}

TEST_F(LatticePictureTest, CellOutsideOneToSixteenIsRefused)
{
    for (const int cell : {0, -1, 17, 1000}) {
        SCOPED_TRACE(cell);
        for (const PictureFormat format : {PictureFormat::Pbm, PictureFormat::Png}) {
            // Starts with three bytes so that the check below can tell an emptied result from an
            // untouched one. The error must also name the refused cell.
            std::vector<unsigned char> bytes{1, 2, 3};
            std::string error;
            EXPECT_FALSE(EncodeLatticePicture(format, cell, bytes, error));
            EXPECT_NE(error.find(std::to_string(cell)), std::string::npos) << error;
            EXPECT_TRUE(bytes.empty());
        }
    }
}

// Only the last four characters decide, whatever their case. Thus ".png" alone is PNG, while "png"
// without the dot, "a.png.tmp" and a folder named "frames.png" give PBM.
TEST_F(LatticePictureTest, FormatComesFromTheNameEndingInPngInAnyCase)
{
    const struct {
        const char* path;
        PictureFormat format;
    } cases[] = {
        {"a.png", PictureFormat::Png},      {"A.PNG", PictureFormat::Png},
        {"dir.x/b.pNg", PictureFormat::Png}, {".png", PictureFormat::Png},
        {"a.pbm", PictureFormat::Pbm},      {"a.png.tmp", PictureFormat::Pbm},
        {"a.pngx", PictureFormat::Pbm},     {"apng", PictureFormat::Pbm},
        {"png", PictureFormat::Pbm},        {"", PictureFormat::Pbm},
        {"frames.png/a", PictureFormat::Pbm},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureFormatForPath(c.path), c.format) << "'" << c.path << "'";
}

// Row callback for the tests below; context points to the width. Each pixel gets a value that
// tells its place: x = 3, y = 1 gives 49, while x = 1, y = 3 would give 19.
void FillGrayRow(int y, unsigned char* row, const void* context)
{
    const int width = *static_cast<const int*>(context);
    for (int x = 0; x < width; ++x)
        row[x] = static_cast<unsigned char>(x * 16 + y);
}

TEST(PngWriterTest, WritesTheRowsItIsGiven)
{
    int width = 5;
    std::vector<unsigned char> png;
    std::string error;
    // The writer gets the width twice: as a number for the header and through the pointer for the
    // callback, which fills that many bytes a row.
    ASSERT_TRUE(EncodeGrayPng(width, 3, 8, PngRowRepeats::No, FillGrayRow, &width, png, error)) << error;
    const Gray image = DecodePng(png);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.At(x, y), x * 16 + y) << x << ", " << y;
}

TEST(PngWriterTest, LibpngErrorsComeBackAsMessages)
{
    // Each is refused inside libpng, which reports it by longjmp; under the
    // sanitizers this also shows that the jump leaks nothing.
    const struct {
        int width, height, bitDepth;
    } cases[] = {{0, 3, 8}, {5, 0, 8}, {5, 3, 3}, {5, 3, 5}};
    // The cases are a zero width, a zero height, and the depths 3 and 5, which are not among PNG's
    // 1, 2, 4, 8 and 16.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.bitDepth));
        int width = c.width;
        std::vector<unsigned char> png{9};
        std::string error;
        EXPECT_FALSE(EncodeGrayPng(c.width, c.height, c.bitDepth, PngRowRepeats::No, FillGrayRow, &width, png, error));
        // rfind from position 0 tests for a prefix only. The next check wants more text after it,
        // so the reason may not be empty.
        EXPECT_EQ(error.rfind("cannot encode PNG: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("cannot encode PNG: ").size());
        EXPECT_TRUE(png.empty());
    }
}
}  // namespace
