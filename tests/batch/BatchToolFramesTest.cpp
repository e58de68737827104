// The frame folder's earlier frames, never lost to a run that does not end
// well, and everything in the way of a frame, or a symlink planted on the
// folder's path, found before the run.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr uid_t Nobody = 65534;   // another user, for the tests that run as root
constexpr uid_t Runner = 65533;   // a third, who runs the tool where its own files count

// The earlier series: Start 1 after 0, 10, 20 and 30 sweeps, of seed 7, so
// that a later run of the same names (the default seed) writes other bytes.
std::vector<std::string> EarlierRun(const std::string& frames)
{
    return {"--sweeps", "30", "--frame-every", "10", "--seed", "7", "--frames", frames};
}

// A run that does not end well leaves the earlier series as it was, byte for
// byte, and nothing of its own: standard output that takes nothing (found
// before any work), an ending signal during the run, and a frame that
// cannot be written (the file size limit, its signal ignored), in this
// process and in a worker. With --frames-replace, and without it for a run
// that writes the same names again.
TEST_F(BatchToolTest, EarlierFramesStayWhenTheRunDoesNotEndWell)
{
    constexpr rlim_t Limit = 2000;   // the header and a row fit; no frame does
    const std::string frames = folder_ + "/frames";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> inChild;
        int signal;                        // sent during the run, or 0
        int status;
        std::string message;               // in stderr
    };
    const std::vector<std::string> longRun = {"--sweeps", "100000", "--frames", frames};
    const auto fullOutput = [] { dup2(open("/dev/full", O_WRONLY), 1); };
    const auto sizeLimit = [] {
        signal(SIGXFSZ, SIG_IGN);
        SetFileSizeLimit(Limit);
    };
    const std::string tooLarge = "cannot write frame '" + frames + "/" + FrameName(1, 0) + "': File too large";
    const std::vector<Case> cases = {
        {"standard output full, replacing",
         {"--sweeps", "20", "--frame-every", "10", "--frames", frames, "--frames-replace"}, fullOutput, 0, 1,
         "cannot write to standard output: No space left on device"},
        {"standard output full, the same names", {"--sweeps", "30", "--frame-every", "10", "--frames", frames},
         fullOutput, 0, 1, "cannot write to standard output: No space left on device"},
        {"SIGTERM, replacing", {"--sweeps", "100000", "--frames", frames, "--frames-replace"}, nullptr, SIGTERM,
         128 + SIGTERM, "interrupted"},
        {"SIGINT, the same names", {"--sweeps", "100000", "--frame-every", "10", "--frames", frames}, nullptr,
         SIGINT, 128 + SIGINT, "interrupted"},
        {"a frame too large, replacing", {"--sweeps", "20", "--every", "20", "--frames", frames, "--frames-replace"},
         sizeLimit, 0, 1, tooLarge},
        {"a frame too large in a worker, replacing",
         {"--sweeps", "20", "--every", "20", "--starts", "2", "--jobs", "2", "--frames", frames, "--frames-replace"},
         sizeLimit, 0, 1, tooLarge},
    };
    ASSERT_EQ(Run(EarlierRun(frames)).status, 0);
    WriteFile(frames + "/notes.txt", "mine\n");
    const auto earlier = FilesOf(frames);
    ASSERT_EQ(earlier.size(), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.arguments = c.arguments;
        launch.inChild = c.inChild;
        if (c.signal != 0) {
            launch.signal = c.signal;
            launch.signalAfterLines = 3;   // the header and two rows: frames were made
        }
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_TRUE(FilesOf(frames) == earlier) << "the earlier frames changed, or the run left some of its own";
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"frames"});
    }
}

// A run that ends well puts its series in the earlier one's place: with
// --frames-replace or without (the same names again), in this process or
// in workers, the folder then holds the frames a run into an empty folder
// writes, byte for byte, beside the other files, and nothing hidden.
TEST_F(BatchToolTest, CompleteSeriesTakesTheEarlierOnesPlace)
{
    const std::string frames = folder_ + "/frames", fresh = folder_ + "/fresh";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;   // but for --frames
    };
    const Case cases[] = {
        {"replacing", {"--sweeps", "8", "--starts", "2", "--frame-every", "4", "--frames-replace"}},
        {"replacing, in workers",
         {"--sweeps", "8", "--starts", "3", "--frame-every", "4", "--jobs", "3", "--frames-replace"}},
        {"the same names", {"--sweeps", "30", "--frame-every", "10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + frames + "' '" + fresh + "'").c_str()), 0);
        ASSERT_EQ(Run(EarlierRun(frames)).status, 0);
        WriteFile(frames + "/notes.txt", "mine\n");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--frames", fresh});
        ASSERT_EQ(Run(arguments).status, 0);
        auto expected = FilesOf(fresh);
        expected["notes.txt"] = "mine\n";
        arguments.back() = frames;
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(FilesOf(frames) == expected);
    }
}

// Whatever stands in the way of any of the run's frames, the last Start's
// last frame too, is refused before the run with one message (status 2):
// nothing written, no rows, the folder as it was.
TEST_F(BatchToolTest, WhatIsInTheWayOfAnyFrameIsRefusedBeforeTheRun)
{
    const std::string frames = folder_ + "/frames";
    const std::vector<std::string> run = {"--sweeps", "1000", "--starts", "2", "--frame-every", "500", "--frames",
                                          frames};
    const std::string last = frames + "/" + FrameName(2, 1000);
    const std::string stray = frames + "/" + FrameName(9, 0);
    struct Case {
        const char* name;
        std::function<void()> make;    // in frames, before the run
        bool replacing;
        std::function<void()> inChild;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a folder named as the last frame", [&] { mkdir(last.c_str(), 0755); }, false, nullptr,
         "frame path '" + last + "' is a folder"},
        {"standard output's file named as the last frame", [&] { WriteFile(last, ""); }, false,
         [&] { dup2(open(last.c_str(), O_WRONLY), 1); },
         "frame path '" + last + "' is the file standard output writes to"},
        {"an earlier frame that is a folder, replacing", [&] { mkdir(stray.c_str(), 0755); }, true, nullptr,
         "frame path '" + stray + "' is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + frames + "'").c_str()), 0);
        ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
        c.make();
        const std::vector<std::string> before = EntriesOf(frames);
        Launch launch;
        launch.arguments = run;
        if (c.replacing)
            launch.arguments.push_back("--frames-replace");
        launch.inChild = c.inChild;
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
        EXPECT_EQ(ReadFile(folder_ + "/stdout"), "") << "the run was made";
        EXPECT_EQ(EntriesOf(frames), before);
    }
}

// Not even root may replace an immutable file: an earlier frame marked so is
// refused before the run, where the file system has the flag.
TEST_F(BatchToolTest, ImmutableEarlierFrameIsRefusedBeforeTheRun)
{
    const std::string frames = folder_ + "/frames";
    ASSERT_EQ(Run(EarlierRun(frames)).status, 0);
    const std::string fixed = frames + "/" + FrameName(1, 20);
    const int file = open(fixed.c_str(), O_RDONLY);
    int flags = 0;
    if (geteuid() != 0 || ioctl(file, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_IMMUTABLE_FL, ioctl(file, FS_IOC_SETFLAGS, &flags) != 0)) {
        close(file);
        GTEST_SKIP() << "needs root and a file system with immutable files";
    }
    const auto earlier = FilesOf(frames);
    const Outcome o = Run({"--sweeps", "30", "--frame-every", "10", "--frames", frames});
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(file, FS_IOC_SETFLAGS, &flags);
    close(file);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "ising-batch: cannot replace frame '" + fixed + "': it is marked immutable or append-only\n");
    EXPECT_TRUE(FilesOf(frames) == earlier);
}

// In a sticky folder that anyone may write to, another user's file named as
// any of the run's frames (a later one too) cannot be replaced, nor one of
// an earlier run removed: refused before the run, with nothing removed.
// The runner's own earlier frames, and those of the folder's owner, are
// replaced as in any folder.
TEST_F(BatchToolTest, AnotherUsersFrameInAStickyFolderIsRefusedBeforeTheRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's files and run the tool as a third user";
    // The runner runs its own copy: the build folder may be closed to it.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    const std::string program = folder_ + "/ising-batch";
    WriteFile(program, ReadFile(ISING_BATCH_PATH));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string sticky = folder_ + "/sticky";
    const std::vector<std::string> run = {"--sweeps", "1000", "--frame-every", "500", "--frames", sticky};
    struct Case {
        const char* name;
        std::string planted;   // a file in the folder ...
        uid_t owner;           // ... of this user
        uid_t folderOwner;
        bool replacing;
        std::string message;   // empty: the run is made
    };
    const std::string later = sticky + "/" + FrameName(1, 500), stray = sticky + "/" + FrameName(9, 0);
    const Case cases[] = {
        {"another user's file as a later frame", later, Nobody, 0, false,
         "cannot replace frame '" + later + "': it belongs to another user, in a folder where only owners may "
                                            "replace files"},
        {"another user's earlier frame, replacing", stray, Nobody, 0, true,
         "cannot remove earlier frame '" + stray + "': it belongs to another user, in a folder where only owners "
                                                   "may remove files"},
        {"the runner's own file as a later frame", later, Runner, 0, false, ""},
        {"another user's earlier frame in the runner's folder, replacing", stray, Nobody, Runner, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + sticky + "'").c_str()), 0);
        ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
        ASSERT_EQ(chown(sticky.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
        // The runner's own earlier frame, sorted before the planted one.
        const std::string own = sticky + "/" + FrameName(1, 0);
        WriteFile(own, "own\n");
        ASSERT_EQ(chown(own.c_str(), Runner, Runner), 0);
        WriteFile(c.planted, "planted\n");
        ASSERT_EQ(chown(c.planted.c_str(), c.owner, c.owner), 0);
        Launch launch;
        launch.program = program;
        launch.arguments = run;
        if (c.replacing)
            launch.arguments.push_back("--frames-replace");
        launch.inChild = [] {
            if (setgroups(0, nullptr) != 0 || setgid(Runner) != 0 || setuid(Runner) != 0)
                _exit(126);
        };
        const Outcome o = Run(launch);
        if (!c.message.empty()) {
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
            EXPECT_TRUE(o.out.empty()) << "the run was made";
            EXPECT_EQ(ReadFile(own), "own\n");
            EXPECT_EQ(ReadFile(c.planted), "planted\n");
            EXPECT_EQ(EntriesOf(sticky).size(), 2u);
        } else {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(EntriesOf(sticky), (std::vector<std::string>{FrameName(1, 0), FrameName(1, 500),
                                                                    FrameName(1, 1000)}));
        }
    }
}

// A symlink another user planted in a sticky folder that anyone may write to
// is refused wherever it stands on the frame folder's path: as the folder
// itself, as a folder on the way, or reached through the runner's own link.
// The folder's owner's links, the runner's own, and links in other folders
// are followed, as by the snapshot.
TEST_F(BatchToolTest, PlantedSymlinkOnTheFramePathIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a symlink to another user";
    constexpr uid_t FolderOwner = Runner;
    const std::string mine = folder_ + "/mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        const char* below;   // the frame folder's path past the link: "" or "/sub"
        bool chained;        // the path begins with the runner's own link to the planted one
        bool refused;
    };
    const Case cases[] = {
        {"another user's link as the folder", 01777, 0, Nobody, "", false, true},
        {"another user's link on the way", 01777, 0, Nobody, "/sub", false, true},
        {"reached through the runner's own link", 01777, 0, Nobody, "", true, true},
        {"the folder owner's link", 01777, FolderOwner, FolderOwner, "", false, false},
        {"the runner's own link", 01777, FolderOwner, 0, "/sub", false, false},
        {"a sticky folder that not everyone may write to", 01775, 0, Nobody, "", false, false},
        {"an open folder that is not sticky", 0777, 0, Nobody, "", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drop = folder_ + "/drop" + std::to_string(++n);
        ASSERT_EQ(mkdir(drop.c_str(), 0700), 0);
        ASSERT_EQ(chown(drop.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(drop.c_str(), c.folderMode), 0);
        // The runner's own frame folder, with a series of its own.
        const std::string target = mine + "/target" + std::to_string(n);
        ASSERT_EQ(Run(EarlierRun(target + c.below)).status, 0);
        const auto earlier = FilesOf(target + c.below);
        const std::string link = drop + "/frames";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string path = link;
        if (c.chained) {
            path = mine + "/via" + std::to_string(n);
            ASSERT_EQ(symlink(link.c_str(), path.c_str()), 0);
        }
        path += c.below;
        const Outcome o = Run({"--sweeps", "20", "--frame-every", "10", "--frames", path, "--frames-replace"});
        if (c.refused) {
            EXPECT_EQ(o.status, 2);
            const std::string named = path == link ? "it is" : "'" + link + "' is";
            EXPECT_EQ(o.err, "ising-batch: cannot use frame folder '" + path + "': " + named +
                                 " another user's symlink, in a folder that anyone may write to\n");
            EXPECT_TRUE(o.out.empty()) << "the run was made";
            EXPECT_TRUE(FilesOf(target + c.below) == earlier) << "the frames behind the link changed";
        } else {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(EntriesOf(target + c.below),
                      (std::vector<std::string>{FrameName(1, 0), FrameName(1, 10), FrameName(1, 20)}));
        }
        struct stat status {};
        EXPECT_EQ(lstat(link.c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
    }
}
}  // namespace
