// The walk to a folder: the folder it opens for every kind of path and link,
// where it stops, and the planted symlinks it refuses wherever they stand.
#include "FolderWalk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;

class FolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/folder-walk-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // A test may walk from a working folder of its own.
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        workingFolder_ = here;
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(workingFolder_.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
    }

    // Whether the walk opened the folder at path (compared as files).
    static bool Opened(const FolderWalk& walk, const std::string& path)
    {
        struct stat opened {}, expected {};
        return walk.descriptor >= 0 && fstat(walk.descriptor, &opened) == 0 && stat(path.c_str(), &expected) == 0 &&
               opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
    }

    std::string root_;
    std::string workingFolder_;
};

TEST_F(FolderWalkTest, OpensTheFolderThePathNames)
{
    const std::string deep = root_ + "/a/b";
    ASSERT_EQ(mkdir((root_ + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    ASSERT_EQ(symlink("a/b", (root_ + "/relative").c_str()), 0);
    ASSERT_EQ(symlink(deep.c_str(), (root_ + "/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../../a", (root_ + "/a/b/up").c_str()), 0);   // '..' from the link's own folder
    ASSERT_EQ(symlink("relative", (root_ + "/chain").c_str()), 0);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    struct Case {
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {deep, deep},
        {"a/b", deep},
        {"./a//b/", deep},
        {"a/b/..", root_ + "/a"},
        {root_ + "/relative", deep},
        {root_ + "/absolute/", deep},
        {"chain", deep},
        {"relative/up/b/up", root_ + "/a"},
        {"/", "/"},
        {".", root_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FolderWalk walk = WalkToFolder(c.path);
        EXPECT_TRUE(Opened(walk, c.folder));
        EXPECT_EQ(walk.error, 0);
        EXPECT_FALSE(walk.missing);
        EXPECT_TRUE(walk.planted.empty());
        if (walk.descriptor >= 0)
            close(walk.descriptor);
    }
}

TEST_F(FolderWalkTest, StopsWhereThePathCannotBeFollowed)
{
    ASSERT_EQ(mkdir((root_ + "/a").c_str(), 0755), 0);
    ASSERT_EQ(close(creat((root_ + "/file").c_str(), 0644)), 0);
    ASSERT_EQ(symlink("nowhere", (root_ + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop2", (root_ + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (root_ + "/loop2").c_str()), 0);
    ASSERT_EQ(symlink("file", (root_ + "/to-file").c_str()), 0);
    struct Case {
        std::string path;
        bool missing;
        int error;
    };
    const Case cases[] = {
        {root_ + "/missing", true, 0},       {root_ + "/missing/deeper", true, 0},
        {root_ + "/dangling", true, 0},      {root_ + "/file", false, ENOTDIR},
        {root_ + "/file/a", false, ENOTDIR}, {root_ + "/to-file", false, ENOTDIR},
        {root_ + "/loop1", false, ELOOP},    {"", false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FolderWalk walk = WalkToFolder(c.path);
        EXPECT_EQ(walk.descriptor, -1);
        EXPECT_EQ(walk.missing, c.missing);
        EXPECT_EQ(walk.error, c.error);
    }
}

// Another user's link in a sticky folder that anyone may write to is
// refused as the whole path, on the way, and inside another link's target;
// the walk names it as it reached it.
TEST_F(FolderWalkTest, RefusesAPlantedSymlinkWhereverItStands)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a symlink to another user";
    const std::string drop = root_ + "/drop", target = root_ + "/target";
    ASSERT_EQ(mkdir(drop.c_str(), 0755), 0);
    ASSERT_EQ(chmod(drop.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((target + "/sub").c_str(), 0755), 0);
    const std::string planted = drop + "/planted";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(symlink((planted + "/sub").c_str(), (root_ + "/mine").c_str()), 0);
    struct Case {
        std::string path;
        bool isPath;
    };
    const Case cases[] = {{planted, true}, {planted + "/", true}, {planted + "/sub", false}, {root_ + "/mine", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FolderWalk walk = WalkToFolder(c.path);
        EXPECT_EQ(walk.descriptor, -1);
        EXPECT_EQ(walk.planted, planted);
        EXPECT_EQ(walk.plantedIsPath, c.isPath);
    }
    // The same link of the runner's own is followed.
    ASSERT_EQ(lchown(planted.c_str(), 0, 0), 0);
    const FolderWalk walk = WalkToFolder(root_ + "/mine");
    EXPECT_TRUE(Opened(walk, target + "/sub"));
    if (walk.descriptor >= 0)
        close(walk.descriptor);
}
}  // namespace
