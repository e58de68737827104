// Frame series: names that sort in time order, which passes are frames, and
// the frame folder made as mkdir -p would.
#include "FrameSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Starts are padded to four digits and passes to six, the widths of MaxFrameStart and MaxFramePass
// in the last row. Start 12 and pass 250 thus become 0012 and 000250.
TEST(FrameSeriesTest, NamesArePaddedToTheLargestStartAndPass)
{
    const struct {
        long start, pass;
        const char* name;
    } cases[] = {
        {1, 0, "start-0001-pass-000000.png"},
        {12, 250, "start-0012-pass-000250.png"},
        {1000, 500000, "start-1000-pass-500000.png"},   // the largest ising-batch makes
        {MaxFrameStart, MaxFramePass, "start-9999-pass-999999.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameFileName(c.start, c.pass), c.name) << c.start << ", " << c.pass;
}

// The names are made in time order, start outside and pass inside, then sorted as plain text.
// Equality shows that a folder listing sorted by name plays in order; without the zeros "10" would
// sort before "2".
TEST(FrameSeriesTest, SortedNamesAreInTimeOrder)
{
    std::vector<std::string> inTimeOrder;
    // The values sit on both sides of a change in digit count, such as 9 and 10 or 99999 and
    // 100000, where unpadded names would go out of order.
    for (const long start : {1L, 2L, 9L, 10L, 99L, 100L, 1000L})
        for (const long pass : {0L, 1L, 9L, 10L, 250L, 999L, 1000L, 99999L, 100000L, 500000L})
            inTimeOrder.push_back(FrameFileName(start, pass));
    std::vector<std::string> sorted = inTimeOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, inTimeOrder);
}

TEST(FrameSeriesTest, PathJoinsFolderAndName)
{
    EXPECT_EQ(FramePath("frames", 3, 40), "frames/start-0003-pass-000040.png");
    // A folder that already ends in a slash gets no second one, and its space is kept as it is.
    EXPECT_EQ(FramePath("/tmp/run 1/", 3, 40), "/tmp/run 1/start-0003-pass-000040.png");
    // An empty folder gives the bare name, relative to the working folder; a joining slash here
    // would point at the root of the file system.
    EXPECT_EQ(FramePath("", 3, 40), "start-0003-pass-000040.png");
}

// A pass is a frame if it is a multiple of the spacing, pass 0 included, or the last one. With {3,
// 10} pass 10 comes in only as the last; with {5, 10} it is both and still appears once.
TEST(FrameSeriesTest, FramesAreTheStartEveryMthSweepAndTheLast)
{
    const struct {
        long every, lastPass;
        std::vector<long> frames;
    } cases[] = {
        {3, 10, {0, 3, 6, 9, 10}},
        {5, 10, {0, 5, 10}},
        {1, 4, {0, 1, 2, 3, 4}},
        {100, 7, {0, 7}},
        {4, 0, {0}},
    };
    for (const auto& c : cases) {
        std::vector<long> frames;
        for (long pass = 0; pass <= c.lastPass; ++pass)
            if (IsFramePass(pass, c.every, c.lastPass))
                frames.push_back(pass);
        EXPECT_EQ(frames, c.frames) << "every " << c.every << ", last " << c.lastPass;
    }
}

// Each point is rounded up to a whole pass, and points that land on the same pass give one frame.
// For n = 10 the points 1.26, 1.58 and 1.995 all give pass 2, while 3.98 gives 4 and 5.01 gives 6,
// so 5 is no frame.
TEST(FrameSeriesTest, LogarithmicFramesAreTheFirstPassesAtOrAfterEachPointAndTheLast)
{
    // The points 10^(k / n), worked out by hand: n = 10 gives 1, 1.26, 1.58,
    // 2.00 (just below 2: 1.995), 2.51, 3.16, 3.98, 5.01, 6.31, 7.94, 10, 12.6,
    // 15.8, 19.95, 25.1, 31.6; n = 3 gives 1, 2.15, 4.64, 10, 21.5, 46.4, 100.
    const struct {
        int perDecade;
        long lastPass;
        std::vector<long> frames;
    } cases[] = {
        {10, 30, {0, 1, 2, 3, 4, 6, 7, 8, 10, 13, 16, 20, 26, 30}},
        {3, 100, {0, 1, 3, 5, 10, 22, 47, 100}},
        {1, 1000, {0, 1, 10, 100, 1000}},   // the decades themselves, exactly
        {1, 999, {0, 1, 10, 100, 999}},
        {5, 0, {0}},
    };
    for (const auto& c : cases) {
        std::vector<long> frames;
        // The spacing holds every M-th sweep first and the number a decade second. M is 1 here,
        // which alone would make every pass a frame, so the gaps show that a number a decade takes
        // its place.
        for (long pass = 0; pass <= c.lastPass; ++pass)
            if (IsFramePass(pass, FrameSpacing{1, c.perDecade}, c.lastPass))
                frames.push_back(pass);
        EXPECT_EQ(frames, c.frames) << c.perDecade << " a decade, last " << c.lastPass;
    }
    // Without a number a decade, every M-th sweep as before.
    EXPECT_TRUE(IsFramePass(6, FrameSpacing{3, 0}, 10));
    EXPECT_FALSE(IsFramePass(7, FrameSpacing{3, 0}, 10));
    // Many a decade: every pass while the points lie closer than a sweep.
    long frames = 0;
    for (long pass = 0; pass <= 500000; ++pass)
        frames += IsFramePass(pass, FrameSpacing{1, MaxFramesPerDecade}, 500000);
    EXPECT_LT(frames, 6 * MaxFramesPerDecade);   // 5.7 decades above pass 1
    // Near pass p the points lie about 2.3 p / n apart. At pass 40 that is less than one sweep
    // once n is above about 92, so no pass up to there may be skipped.
    for (long pass = 0; pass <= 40; ++pass)
        EXPECT_TRUE(IsFramePass(pass, FrameSpacing{1, MaxFramesPerDecade}, 500000)) << pass;
}

// Gives each test a new, empty folder under /tmp and removes it with its contents afterwards, so
// no test sees what another has made.
class MakeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/frame-folder-test.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array and
        // is copied to root_ only after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0) << root_; }

    static bool IsFolder(const std::string& path)
    {
        struct stat status {};
        // stat follows links, so a link to a folder counts as a folder and a dangling link does
        // not.
        return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test goes on.
    void MakeFile(const std::string& name) const { std::ofstream(root_ + "/" + name) << "x"; }

    std::string root_;
};

TEST_F(MakeFoldersTest, MakesMissingParentsAndAcceptsWhatExists)
{
    // The paths share one root and run in order: the second finds everything made by the first.
    // For "a/./f/../g" the folder f must be made too, since the system looks f up before it steps
    // back out of it.
    const char* const paths[] = {"a/b/c", "a/b/c", "a/b", "a//d///e/", "a/./f/../g", "."};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_TRUE(MakeFolders(root_ + "/" + path, error)) << error;
        EXPECT_TRUE(IsFolder(root_ + "/" + path));
    }
    EXPECT_TRUE(IsFolder(root_ + "/a/d/e"));
    EXPECT_TRUE(IsFolder(root_ + "/a/g"));

    // A relative path, from the working folder.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    std::string error;
    // An EXPECT, not an ASSERT: a failure here must still reach the chdir back, or later tests
    // would run from a folder that TearDown removes.
    EXPECT_TRUE(MakeFolders("rel/x", error)) << error;
    ASSERT_EQ(chdir(before), 0);
    EXPECT_TRUE(IsFolder(root_ + "/rel/x"));

    // A link to a folder is a folder.
    ASSERT_EQ(symlink((root_ + "/a").c_str(), (root_ + "/link").c_str()), 0);
    EXPECT_TRUE(MakeFolders(root_ + "/link/h", error)) << error;
    EXPECT_TRUE(IsFolder(root_ + "/a/h"));
}

// The message names the whole path as it was given and then the first part that is in the way. For
// "plain/sub/deeper" that part is "plain", and a trailing slash is dropped from it.
TEST_F(MakeFoldersTest, RefusesAPathThatIsNotAFolder)
{
    MakeFile("plain");
    ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), (root_ + "/dangling").c_str()), 0);
    const struct {
        std::string path;
        std::string notAFolder;   // the part named in the message
    } cases[] = {
        {root_ + "/plain", root_ + "/plain"},
        {root_ + "/plain/", root_ + "/plain"},
        {root_ + "/plain/sub/deeper", root_ + "/plain"},
        {root_ + "/dangling", root_ + "/dangling"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(MakeFolders(c.path, error));
        EXPECT_EQ(error, "cannot create folder '" + c.path + "': '" + c.notAFolder + "' exists and is not a folder");
    }
    // The dangling link was refused as it stands; its target was not made through it.
    EXPECT_FALSE(IsFolder(root_ + "/nowhere"));
}

// A name from outside reaches the terminal escaped: an ESC or a newline in
// it cannot end the message's line or change how the terminal shows text.
TEST_F(MakeFoldersTest, NamesInMessagesAreShownEscaped)
{
    MakeFile("a\x1b[1m\nb");
    std::string error;
    EXPECT_FALSE(MakeFolders(root_ + "/a\x1b[1m\nb/c", error));
    // The expected text has doubled backslashes, so the message holds the four characters \x1b
    // where the name held one byte. The printable "[1m" stays unchanged.
    EXPECT_EQ(error, "cannot create folder '" + root_ + "/a\\x1b[1m\\nb/c': '" + root_ +
                         "/a\\x1b[1m\\nb' exists and is not a folder");
}

TEST_F(MakeFoldersTest, ReportsWhatTheSystemRefused)
{
    std::string error;
    EXPECT_FALSE(MakeFolders("", error));
    EXPECT_EQ(error, "cannot create folder: the name is empty");

    // A single name of 300 characters is over the 255 bytes that common Linux file systems allow,
    // so the system refuses it though the whole path is short. The string still holds the earlier
    // message, which must be replaced and not added to.
    const std::string tooLong = root_ + "/" + std::string(300, 'n') + "/x";
    EXPECT_FALSE(MakeFolders(tooLong, error));
    EXPECT_EQ(error, "cannot create folder '" + tooLong + "': File name too long");
}
}  // namespace
