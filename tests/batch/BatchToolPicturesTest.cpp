// The pictures: PNG against PBM at every cell size, and the frame series.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A picture as one byte a pixel: 0 black, 1 white.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;   // row by row
    bool operator==(const Picture& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// A binary PBM (P4) as ising-batch writes it: "P4\nW H\n", then packed rows.
bool DecodePbm(const std::string& bytes, Picture& picture)
{
    std::istringstream in(bytes);
    std::string magic;
    in >> magic >> picture.width >> picture.height;
    if (magic != "P4" || in.get() != '\n' || picture.width <= 0 || picture.height <= 0)
        return false;
    const size_t rowBytes = static_cast<size_t>((picture.width + 7) / 8);
    const size_t begin = static_cast<size_t>(in.tellg());
    if (bytes.size() != begin + rowBytes * static_cast<size_t>(picture.height))
        return false;
    picture.pixels.clear();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const auto byte = static_cast<unsigned char>(bytes[begin + y * rowBytes + x / 8]);
            picture.pixels.push_back(((byte >> (7 - x % 8)) & 1) ? 0 : 1);   // a set bit is black
        }
    return true;
}

// A PNG read by libpng as 8-bit gray; every pixel must be black or white.
bool DecodePng(const std::string& bytes, Picture& picture)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return false;
    png.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> gray(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, gray.data(), 0, nullptr))
        return false;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.pixels.clear();
    for (const unsigned char g : gray) {
        if (g != 0 && g != 255)
            return false;
        picture.pixels.push_back(g == 255 ? 1 : 0);
    }
    return true;
}

// The picture with each pixel made a cell x cell square.
Picture Enlarged(const Picture& picture, int cell)
{
    Picture big;
    big.width = picture.width * cell;
    big.height = picture.height * cell;
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.pixels.push_back(picture.pixels[static_cast<size_t>((y / cell) * picture.width + x / cell)]);
    return big;
}

// The same lattice as PBM and as PNG (whatever the case of ".png"), at every
// cell size, and --cell makes each spin a square of the cell-1 picture.
TEST_F(BatchToolTest, PngSnapshotShowsThePbmPictureAtEveryCellSize)
{
    Picture plain;
    {
        const Outcome o = Run({"--sweeps", "2", "--snapshot", folder_ + "/plain.pbm"});
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_TRUE(DecodePbm(ReadFile(folder_ + "/plain.pbm"), plain));
        ASSERT_EQ(plain.width, 250);
        // Both colours, or comparing pictures proves little.
        ASSERT_NE(std::count(plain.pixels.begin(), plain.pixels.end(), 1), 0);
        ASSERT_NE(std::count(plain.pixels.begin(), plain.pixels.end(), 0), 0);
    }
    struct Case {
        const char* cell;
        const char* pngName;
    };
    const Case cases[] = {{"1", "a.png"}, {"2", "b.PNG"}, {"3", "c.Png"}, {"4", "d.png"}, {"16", "e.pNg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("cell ") + c.cell + ", " + c.pngName);
        const int cell = std::stoi(c.cell);
        const std::string pbmPath = folder_ + "/cell" + c.cell + ".pbm", pngPath = folder_ + "/" + c.pngName;
        const Outcome asPbm = Run({"--sweeps", "2", "--cell", c.cell, "--snapshot", pbmPath});
        const Outcome asPng = Run({"--sweeps", "2", "--cell", c.cell, "--snapshot", pngPath});
        ASSERT_EQ(asPbm.status, 0) << asPbm.err;
        ASSERT_EQ(asPng.status, 0) << asPng.err;
        EXPECT_EQ(asPbm.out, asPng.out);
        const std::string pngBytes = ReadFile(pngPath);
        EXPECT_EQ(pngBytes.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        Picture pbm, png;
        ASSERT_TRUE(DecodePbm(ReadFile(pbmPath), pbm));
        ASSERT_TRUE(DecodePng(pngBytes, png));
        EXPECT_EQ(pbm.width, 250 * cell);
        EXPECT_EQ(pbm.height, 250 * cell);
        EXPECT_TRUE(png == pbm);
        EXPECT_TRUE(pbm == Enlarged(plain, cell));
    }
    // A name that only looks like PNG elsewhere gets a PBM.
    const Outcome o = Run({"--sweeps", "2", "--snapshot", folder_ + "/x.png.pbm"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(IsPbm(ReadFile(folder_ + "/x.png.pbm")));
}

// The frames of a run: which passes, their names in time order, and what
// they show (a frame after P sweeps of Start 1 is the snapshot of a run of P
// sweeps; the last frame is the run's snapshot).
TEST_F(BatchToolTest, FramesShowEveryMthSweepAndTheLastOfEachStart)
{
    struct Case {
        const char* sweeps;
        const char* every;   // nullptr: --frame-every not given
        std::vector<int> passes;
        const char* perDecade = nullptr;   // --frames-per-decade, if given
    };
    const Case cases[] = {
        {"7", "3", {0, 3, 6, 7}},
        {"6", "3", {0, 3, 6}},
        {"4", nullptr, {0, 1, 2, 3, 4}},
        {"5", "100", {0, 5}},
        {"0", "2", {0}},
        // The first sweeps at or after 10^(k / 10), as the frame series' own test works them out.
        {"30", nullptr, {0, 1, 2, 3, 4, 6, 7, 8, 10, 13, 16, 20, 26, 30}, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sweeps ") + c.sweeps + ", every " + (c.every ? c.every : "(default)") +
                     ", a decade " + (c.perDecade ? c.perDecade : "(none)"));
        // Missing with a parent: both are made.
        const std::string frames = folder_ + "/movie/frames";
        std::vector<std::string> arguments = {"--sweeps", c.sweeps, "--starts", "2", "--cell", "2",
                                              "--frames", frames, "--snapshot", folder_ + "/last.png"};
        if (c.every) {
            arguments.push_back("--frame-every");
            arguments.push_back(c.every);
        }
        if (c.perDecade) {
            arguments.push_back("--frames-per-decade");
            arguments.push_back(c.perDecade);
        }
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> expected;
        for (int start = 1; start <= 2; ++start)
            for (const int pass : c.passes)
                expected.push_back(FrameName(start, pass));
        // In time order, that is in the order of the rows, and also sorted.
        EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
        EXPECT_EQ(EntriesOf(frames), expected);
        const auto files = FilesOf(frames);
        EXPECT_EQ(files.rbegin()->second, ReadFile(folder_ + "/last.png"));
        Picture frame;
        ASSERT_TRUE(DecodePng(files.begin()->second, frame));
        EXPECT_EQ(frame.width, 500);
        // Start 1's frames are the snapshots of shorter runs.
        for (const int pass : c.passes) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const std::string shorter = folder_ + "/shorter.png";
            const Outcome s = Run({"--sweeps", std::to_string(pass), "--cell", "2", "--snapshot", shorter});
            ASSERT_EQ(s.status, 0) << s.err;
            EXPECT_EQ(ReadFile(shorter), files.at(FrameName(1, pass)));
        }
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "/movie' '" + folder_ + "/last.png' '" + folder_ +
                               "/shorter.png'").c_str()),
                  0);
    }
}
// A second run into a folder that holds frames the run would not write is
// refused before any work (a movie of the folder would mix both runs); the
// same run again is not. --frames-replace replaces the earlier frames and
// leaves every other file.
TEST_F(BatchToolTest, FrameFolderWithAnEarlierRunsFramesIsRefusedUnlessReplaced)
{
    const std::string frames = folder_ + "/frames";
    const std::vector<std::string> first = {"--sweeps", "4", "--starts", "2", "--frame-every", "2", "--frames", frames};
    ASSERT_EQ(Run(first).status, 0);
    WriteFile(frames + "/notes.txt", "mine\n");
    WriteFile(frames + "/start-0001.png", "not a frame's name\n");
    const std::vector<std::string> earlier = EntriesOf(frames);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;   // the whole of stderr
        std::vector<std::string> after;   // the folder's frames afterwards
    };
    const auto framesOf = [](std::vector<std::pair<int, int>> startsAndPasses) {
        std::vector<std::string> names = {"notes.txt", "start-0001.png"};
        for (const auto& [start, pass] : startsAndPasses)
            names.push_back(FrameName(start, pass));
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto firstRun = framesOf({{1, 0}, {1, 2}, {1, 4}, {2, 0}, {2, 2}, {2, 4}});
    const Case cases[] = {
        {"the same run again", first, 0, "", firstRun},
        {"a shorter run", {"--sweeps", "2", "--frames", frames}, 2,
         "ising-batch: frame folder '" + frames + "' holds '" + FrameName(1, 4) +
             "', a frame this run would not write (--frames-replace replaces the earlier frames)\n",
         firstRun},
        {"a shorter run, replacing", {"--sweeps", "2", "--frames", frames, "--frames-replace"}, 0, "",
         framesOf({{1, 0}, {1, 1}, {1, 2}})},
        {"--frames-replace without --frames", {"--sweeps", "2", "--frames-replace"}, 2,
         "ising-batch: option '--frames-replace' needs --frames (see --help)\n", framesOf({{1, 0}, {1, 1}, {1, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Run(c.arguments);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out.empty(), c.status != 0) << "rows without a run, or a run without rows";
        EXPECT_EQ(EntriesOf(frames), c.after);
    }
    EXPECT_EQ(ReadFile(frames + "/notes.txt"), "mine\n");
    // Any name the movie's glob takes counts as a frame.
    WriteFile(frames + "/start-x-pass-y.png", "");
    const Outcome o = Run({"--sweeps", "2", "--frames", frames});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("holds 'start-x-pass-y.png'"), std::string::npos) << o.err;
}

// The frame folder is made before the snapshot is checked, so the snapshot
// may go into it; a snapshot named as one of the run's frames is refused.
TEST_F(BatchToolTest, SnapshotMayGoIntoTheNewFrameFolderButNotOverAFrame)
{
    const std::string frames = folder_ + "/out";
    const Outcome made = Run({"--sweeps", "1", "--frames", frames, "--snapshot", frames + "/final.png"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(EntriesOf(frames), (std::vector<std::string>{"final.png", FrameName(1, 0), FrameName(1, 1)}));
    EXPECT_EQ(ReadFile(frames + "/final.png"), ReadFile(frames + "/" + FrameName(1, 1)));

    const std::string other = folder_ + "/d";
    for (const std::string& snapshot : {other + "/" + FrameName(1, 0), other + "/./" + FrameName(1, 1)}) {
        SCOPED_TRACE(snapshot);
        const Outcome o = Run({"--sweeps", "1", "--snapshot", snapshot, "--frames", other});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: snapshot path '" + snapshot + "' is one of the run's frames\n");
        EXPECT_TRUE(o.out.empty());
        EXPECT_TRUE(EntriesOf(other).empty());
    }
}
// A chains file is written after the snapshot and the frames: named as
// either (in any spelling), it would replace it, so it is refused before any
// work, and nothing is written.
TEST_F(BatchToolTest, ChainsFileNamedAsTheSnapshotOrAFrameIsRefused)
{
    const std::string frames = folder_ + "/frames", snapshot = folder_ + "/final.png";
    const struct { const char* name; std::vector<std::string> arguments; std::string message; } cases[] = {
        {"the snapshot", {"--snapshot", snapshot, "--chains", folder_ + "/./final.png"},
         "chains file '" + folder_ + "/./final.png' is the snapshot '" + snapshot + "'"},
        {"a frame", {"--frames", frames, "--chains", frames + "/" + FrameName(1, 1)},
         "chains file '" + frames + "/" + FrameName(1, 1) + "' is one of the run's frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--sweeps", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
        EXPECT_TRUE(o.out.empty());
        EXPECT_TRUE(EntriesOf(frames).empty());
        EXPECT_EQ(access(snapshot.c_str(), F_OK), -1);
    }
    // Apart, both are written.
    const Outcome o = Run({"--sweeps", "1", "--snapshot", snapshot, "--chains", folder_ + "/run.chains"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadFile(snapshot).substr(1, 3), "PNG");
    EXPECT_EQ(ReadFile(folder_ + "/run.chains").rfind("ising-batch-chains ", 0), 0u);
}

// The frame folder moved away during the run: the frames are written
// through the folder itself, not its path, so the rest of them follow it to
// where it now is, each whole, the same as a run left alone writes, and no
// temporary file is left in either place.
TEST_F(BatchToolTest, FrameFolderMovedDuringTheRunTakesTheRestOfTheFramesAlong)
{
    const std::vector<std::string> arguments = {"--sweeps", "200", "--frame-every", "20", "--cell", "2"};
    const std::string frames = folder_ + "/frames", moved = folder_ + "/moved", alone = folder_ + "/alone";
    std::vector<std::string> aloneArguments = arguments;
    aloneArguments.insert(aloneArguments.end(), {"--frames", alone});
    ASSERT_EQ(Run(aloneArguments).status, 0);
    ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
    Launch launch;
    launch.arguments = arguments;
    launch.arguments.insert(launch.arguments.end(), {"--frames", frames});
    launch.pauseFolder = frames;
    launch.pauseAtName = FrameName(1, 0);
    bool movedAway = false;
    launch.whilePaused = [&] { movedAway = rename(frames.c_str(), moved.c_str()) == 0; };
    const Outcome o = Run(launch);
    ASSERT_TRUE(o.paused && movedAway) << "never moved the folder";
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(FilesOf(moved) == FilesOf(alone));
    EXPECT_EQ(EntriesOf(moved).size(), 11u);   // passes 0, 20 ... 200
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"alone", "moved"})) << "the folder was made again";
}
}  // namespace

namespace {
// --frame-label draws the label into a black band at the top left of each
// frame and leaves every other pixel as the unlabelled frame has it. The
// band is the text's 5 x 7 glyphs, 6 font pixels apart, in a margin of one,
// each font pixel half a cell (at least one pixel) on a side.
TEST_F(BatchToolTest, LabelledFramesDifferFromPlainOnesOnlyInTheBand)
{
    const struct {
        const char* cell;
        int scale;
    } cases[] = {{"1", 1}, {"4", 2}, {"5", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("cell ") + c.cell);
        const std::vector<std::string> common = {"--sweeps", "12", "--frame-every", "6", "--cell", c.cell,
                                                 "--temperature", "2.25"};
        std::vector<std::string> plainArguments = common, labelledArguments = common;
        plainArguments.insert(plainArguments.end(), {"--frames", folder_ + "/plain"});
        labelledArguments.insert(labelledArguments.end(), {"--frames", folder_ + "/labelled", "--frame-label"});
        const Outcome plainRun = Run(plainArguments);
        const Outcome labelledRun = Run(labelledArguments);
        ASSERT_EQ(plainRun.status, 0) << plainRun.err;
        ASSERT_EQ(labelledRun.status, 0) << labelledRun.err;
        EXPECT_EQ(labelledRun.out, plainRun.out);
        const auto plain = FilesOf(folder_ + "/plain");
        const auto labelled = FilesOf(folder_ + "/labelled");
        ASSERT_EQ(plain.size(), 3u);
        ASSERT_EQ(labelled.size(), plain.size());
        std::vector<Picture> bands;
        for (const int pass : {0, 6, 12}) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const std::string text = "sweep " + std::to_string(pass) + "  T 2.25";
            const int bandWidth = (static_cast<int>(text.size()) * 6 + 1) * c.scale;
            const int bandHeight = 9 * c.scale;
            Picture plainFrame, labelledFrame;
            ASSERT_TRUE(DecodePng(plain.at(FrameName(1, pass)), plainFrame));
            ASSERT_TRUE(DecodePng(labelled.at(FrameName(1, pass)), labelledFrame));
            ASSERT_EQ(labelledFrame.width, plainFrame.width);
            ASSERT_EQ(labelledFrame.height, plainFrame.height);
            Picture band;
            band.width = bandWidth;
            band.height = bandHeight;
            int outsideDiffers = 0, marginLit = 0, lit = 0;
            for (int y = 0; y < plainFrame.height; ++y)
                for (int x = 0; x < plainFrame.width; ++x) {
                    const unsigned char pixel = labelledFrame.pixels[static_cast<size_t>(y) * plainFrame.width + x];
                    if (x >= bandWidth || y >= bandHeight) {
                        outsideDiffers += pixel != plainFrame.pixels[static_cast<size_t>(y) * plainFrame.width + x];
                        continue;
                    }
                    band.pixels.push_back(pixel);
                    lit += pixel;
                    const bool margin = x < c.scale || y < c.scale || x >= bandWidth - c.scale ||
                                        y >= bandHeight - c.scale;
                    marginLit += margin && pixel != 0;
                }
            EXPECT_EQ(outsideDiffers, 0);
            EXPECT_EQ(marginLit, 0);   // the band's edge is black all round
            EXPECT_GT(lit, 0);
            bands.push_back(band);
        }
        // Each frame shows its own sweep.
        EXPECT_FALSE(bands[0] == bands[1]);
        EXPECT_FALSE(bands[1] == bands[2]);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "/plain' '" + folder_ + "/labelled'").c_str()), 0);
    }
}

TEST_F(BatchToolTest, FrameLabelWithoutFramesIsRefused)
{
    const Outcome o = Run({"--sweeps", "3", "--frame-label"});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("'--frame-label' needs --frames"), std::string::npos) << o.err;
}
}  // namespace
