// The snapshot file: what it holds, and which paths it takes, refuses or
// writes through, all decided before the run.
#include "BatchToolFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
// Zero sweeps leave the start configuration untouched, so the picture can be checked against known
// spins without running the simulation's updates.
TEST_F(BatchToolTest, SnapshotIsTheLatticeAsPbm)
{
    const std::string path = folder_ + "/start.pbm";
    const Outcome o = Run({"--sweeps", "0", "--snapshot", path});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string pbm = ReadFile(path);
    const std::string header = "P4\n250 250\n";
    // A PBM row is padded to whole bytes: 250 pixels need (250 + 7) / 8 = 32 bytes, so the picture
    // is 32 * 250 = 8000 bytes after the header. The size is asserted first because the loops
    // below index up to the last of these bytes.
    ASSERT_EQ(pbm.size(), header.size() + 32 * 250);
    ASSERT_EQ(pbm.substr(0, header.size()), header);
    // Spins Lattice[0][0 ... 9] of the first start configuration, at x = 0,
    // y = 0 ... 9: black (bit set) for spin 0.
    const int firstColumn[] = {0, 0, 0, 1, 1, 1, 1, 0, 1, 1};
    int ones = 0;
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 250; ++x) {
            // The leftmost pixel is the highest bit of its byte. For x = 10, y = 2 this reads byte
            // 2 * 32 + 1 = 65 after the header and shifts by 7 - 2 = 5. The cast keeps a byte of
            // 128 or more from being shifted as a negative number.
            const bool black = (static_cast<unsigned char>(pbm[header.size() + y * 32 + x / 8]) >> (7 - x % 8)) & 1;
            // Counts white pixels, that is spins of 1. The loop stops at x = 249, so the six
            // padding bits of each row never enter the count.
            ones += !black;
            if (x == 0 && y < 10) {
                EXPECT_EQ(!black, firstColumn[y] == 1) << "y = " << y;
            }
        }
    // The ten spins above pin down orientation and colour; this total over all 62500 pixels covers
    // the rest of the lattice.
    EXPECT_EQ(ones, 31366);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"start.pbm"});
}

// The snapshot path must not be where the rows go, by whatever name.
TEST_F(BatchToolTest, SnapshotThatIsStandardOutputIsRefused)
{
    const std::string out = folder_ + "/same.out";
    struct Case {
        const char* name;
        std::string snapshot;
        int flags;                // how standard output is opened on same.out
        const char* kept;         // what same.out holds afterwards
    };
    // O_TRUNC empties the file when the child opens it, before the tool can decide anything, so
    // the first case ends with an empty file. The appending cases keep their old line, which shows
    // that the refused run added neither rows nor a picture.
    const Case cases[] = {
        {"the same name", out, O_WRONLY | O_TRUNC, ""},
        {"the same name, appended to", out, O_WRONLY | O_APPEND, "kept\n"},
        {"a symlink to it", folder_ + "/link", O_WRONLY | O_APPEND, "kept\n"},
        {"a hard link to it", folder_ + "/hard", O_WRONLY | O_APPEND, "kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file must exist before link() below, which cannot make a hard link to a missing
        // name.
        WriteFile(out, "kept\n");
        ASSERT_EQ(symlink(out.c_str(), (folder_ + "/link").c_str()), 0);
        ASSERT_EQ(link(out.c_str(), (folder_ + "/hard").c_str()), 0);
        Launch launch;
        launch.arguments = {"--sweeps", "2", "--snapshot", c.snapshot};
        // Descriptor 1 now leads to same.out, so whatever the tool prints would land there; that
        // is why the file's content is checked below and not o.out.
        launch.inChild = [&] { dup2(open(out.c_str(), c.flags), 1); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 2);
        // The message quotes the path as it was given, the link's own name in the link cases, and
        // not the file it resolves to.
        EXPECT_EQ(o.err, "ising-batch: snapshot path '" + c.snapshot + "' is the file standard output writes to\n");
        EXPECT_EQ(ReadFile(out), c.kept);
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"hard", "link", "same.out"}));
        // All three names must go, or symlink() and link() would fail with EEXIST in the next
        // round.
        for (const char* name : {"/link", "/hard", "/same.out"})
            unlink((folder_ + name).c_str());
    }
}

// A symlink is written through, to its target, and stays a symlink.
TEST_F(BatchToolTest, SnapshotWritesThroughSymlinks)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;   // name in the folder -> what it holds
        std::string snapshot;   // in the folder
        std::string target;     // in the folder: where the picture must be
        bool targetExists;
    };
    // A relative link is resolved from the folder that holds it, not from the working directory:
    // sub/link.pbm holding ../real.pbm means real.pbm in the test folder. In the chain, a leads to
    // b and b to sub/real.pbm, so following a single link would stop too early.
    const Case cases[] = {
        {"absolute", {{"link.pbm", folder_ + "/real.pbm"}}, "link.pbm", "real.pbm", true},
        {"relative, from a subfolder", {{"sub/link.pbm", "../real.pbm"}}, "sub/link.pbm", "real.pbm", true},
        {"a chain", {{"a", "b"}, {"b", "sub/real.pbm"}}, "a", "sub/real.pbm", true},
        {"dangling", {{"link.pbm", "sub/new.pbm"}}, "link.pbm", "sub/new.pbm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir((folder_ + "/sub").c_str(), 0755), 0);
        // The dangling case leaves the target out, so the tool has to create it where the link
        // points.
        if (c.targetExists)
            WriteFile(folder_ + "/" + c.target, "old\n");
        for (const auto& [name, value] : c.links)
            ASSERT_EQ(symlink(value.c_str(), (folder_ + "/" + name).c_str()), 0);
        const Outcome o = Run({"--sweeps", "0", "--snapshot", folder_ + "/" + c.snapshot});
        EXPECT_EQ(o.status, 0) << o.err;
        // The target is read by its own name, not through the link. Had the picture replaced the
        // link instead, this file would still hold the old text or be missing.
        EXPECT_TRUE(IsPbm(ReadFile(folder_ + "/" + c.target)));
        for (const auto& [name, value] : c.links) {
            // readlink() adds no terminating null; the zeroed buffer and the size one less than
            // its length supply it.
            char held[4096] = {};
            // On anything but a symlink readlink() returns -1, which matches no length here.
            EXPECT_EQ(readlink((folder_ + "/" + name).c_str(), held, sizeof held - 1),
                      static_cast<ssize_t>(value.size())) << name << " is no longer a symlink";
            EXPECT_EQ(std::string(held), value);
        }
        // The quotes protect the folder's name while the patterns stay outside them and expand.
        // The second pattern takes hidden names but not "." or "..", and -f keeps a pattern
        // without matches from counting as a failure.
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/* '" + folder_ + "'/.[!.]*").c_str()), 0);
    }
}

// Only a regular file is replaced; anything else at the path is left alone.
TEST_F(BatchToolTest, SnapshotPathThatIsNoRegularFileIsRefused)
{
    // The type is what lstat() must still find at the path afterwards, the kind is the wording of
    // the message. They differ for the symlink: the path itself is S_IFLNK, but the message speaks
    // of the device behind it.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;   // false: cannot be made here
        mode_t type;
        const char* kind;
    };
    const Case cases[] = {
        {"a named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, S_IFIFO, "a named pipe"},
        {"a socket",
         [](const std::string& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool made = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             // Closing the descriptor does not remove the bound name, so the socket's node stays
             // in the folder for the tool to meet.
             close(s);
             return made;
         },
         S_IFSOCK, "a socket"},
        {"a device node (needs root)",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR,
         "a character device"},
        // Through a symlink the node itself is checked, and the link kept.
        {"a symlink to /dev/null", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; }, S_IFLNK,
         "a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ + "/node";
        // Making a device node takes privileges, so a failure here skips the one case and lets the
        // others run.
        if (!c.make(path)) {
            std::printf("skipped: cannot make %s here\n", c.name);
            continue;
        }
        const Outcome o = Run({"--sweeps", "2", "--snapshot", path});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: snapshot path '" + path + "' is " + c.kind + ", not a regular file\n");
        EXPECT_TRUE(o.out.empty()) << o.out;
        struct stat status {};
        // lstat() looks at the node itself; stat() would follow the symlink and report the
        // character device.
        EXPECT_EQ(lstat(path.c_str(), &status), 0);
        // A picture renamed over the node would show up here as S_IFREG. The mask drops the
        // permission bits, which depend on the umask.
        EXPECT_EQ(status.st_mode & S_IFMT, c.type);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"node"});
        unlink(path.c_str());
    }
}

// A replaced file keeps its mode (and owner, where allowed); a new one gets
// 0666 less the umask.
TEST_F(BatchToolTest, SnapshotKeepsTheModeOfTheFileItReplaces)
{
    // This case runs only as root, so the id is sure to differ from the runner's.
    constexpr uid_t OtherUser = 65534;
    struct Case {
        int existingMode;   // -1: no file yet
        mode_t mask;
        mode_t expected;
        bool otherOwner;    // the file belongs to another user (root only)
    };
    // An existing mode is kept even where the umask would cut it: 0755 under 077 stays 0755. A new
    // file follows the umask: 0666 without 022 is 0644, and without 077 it is 0600. A read-only
    // 0444 file can still be replaced, since a rename needs write permission on the folder, not on
    // the file.
    const Case cases[] = {
        {0600, 022, 0600, false}, {0640, 022, 0640, false}, {0755, 077, 0755, false}, {0444, 022, 0444, false},
        {0600, 022, 0600, true},  {-1, 022, 0644, false},   {-1, 077, 0600, false},   {-1, 0, 0666, false},
    };
    for (const Case& c : cases) {
        char shown[64];
        if (c.existingMode < 0)
            std::snprintf(shown, sizeof shown, "new file, umask %03o", c.mask);
        else
            std::snprintf(shown, sizeof shown, "mode %o, umask %03o%s", c.existingMode, c.mask,
                          c.otherOwner ? ", another user's" : "");
        SCOPED_TRACE(shown);
        if (c.otherOwner && geteuid() != 0) {
            std::printf("skipped: only root can give a file away\n");
            continue;
        }
        const std::string path = folder_ + "/kept.pbm";
        if (c.existingMode >= 0) {
            WriteFile(path, "old\n");
            // chmod() ignores the umask, so the file has exactly the case's mode whatever umask
            // the tests run under.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existingMode)), 0);
            if (c.otherOwner) {
                ASSERT_EQ(chown(path.c_str(), OtherUser, OtherUser), 0);
            }
        }
        Launch launch;
        launch.arguments = {"--sweeps", "0", "--snapshot", path};
        // The umask belongs to a process; setting it in the child leaves the test's own, and so
        // the later cases, unchanged.
        launch.inChild = [&] { umask(c.mask); };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 0) << o.err;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // The mask 07777 keeps the setuid, setgid and sticky bits besides the permissions, so an
        // unexpected one of these would fail the test too.
        EXPECT_EQ(status.st_mode & 07777, c.expected);
        EXPECT_EQ(status.st_uid, c.otherOwner ? OtherUser : geteuid());
        EXPECT_TRUE(IsPbm(ReadFile(path)));
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kept.pbm"});
        // The next case may expect no file at this path, so the picture must not stay behind.
        unlink(path.c_str());
    }
}

// Whatever would stop the final rename is found before the run.
TEST_F(BatchToolTest, SnapshotThatCannotBeReplacedIsRefusedBeforeTheRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's files and run the tool as a third user";
    // Three users take part: root sets the scene, Owner holds the file in the sticky folder, and
    // Runner, who owns neither that file nor its folder, runs the tool.
    constexpr uid_t Owner = 65534, Runner = 65533;
    // The other user runs its own copy: the build folder may be closed to it.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    const std::string program = folder_ + "/ising-batch";
    WriteFile(program, ReadFile(ISING_BATCH_PATH));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string sticky = folder_ + "/sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
    // The mode is set again because mkdir() is subject to the umask, which could remove the write
    // bits for others.
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string theirs = sticky + "/theirs.pbm";
    WriteFile(theirs, "theirs\n");
    ASSERT_EQ(chown(theirs.c_str(), Owner, Owner), 0);
    const std::string closed = folder_ + "/closed";
    // A folder without write bits does not stop root, so its case has to run as the other user.
    ASSERT_EQ(mkdir(closed.c_str(), 0555), 0);
    // Not even root may replace an immutable file (where the file system has the flag).
    const std::string immutable = folder_ + "/immutable.pbm";
    WriteFile(immutable, "fixed\n");
    // The descriptor stays open to the end of the test, where the same one is used to clear the
    // flag again.
    const int immutableFile = open(immutable.c_str(), O_RDONLY);
    int flags = 0;
    // Reads the file's flags, adds the immutable bit to those already set and writes them back. If
    // either call fails, the result is false and the immutable case is skipped.
    const bool haveImmutable = ioctl(immutableFile, FS_IOC_GETFLAGS, &flags) == 0 &&
                               (flags |= FS_IMMUTABLE_FL, ioctl(immutableFile, FS_IOC_SETFLAGS, &flags) == 0);

    struct Case {
        const char* name;
        std::string snapshot;
        bool asOtherUser;
        std::string message;
    };
    const Case cases[] = {
        {"another user's file in a sticky folder", theirs, true,
         "cannot replace snapshot '" + theirs + "': it belongs to another user, in a folder where only owners may replace files"},
        {"a folder the runner may not write", closed + "/new.pbm", true,
         "cannot write snapshot '" + closed + "/new.pbm': Permission denied"},
        {"an immutable file", immutable, false,
         "cannot replace snapshot '" + immutable + "': it is marked immutable or append-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.snapshot == immutable && !haveImmutable) {
            std::printf("skipped: no immutable files here\n");
            continue;
        }
        Launch launch;
        launch.program = program;
        launch.arguments = {"--sweeps", "2", "--snapshot", c.snapshot};
        launch.inChild = [&] {
            // The order matters: once setuid() has given up root, changing the groups or the group
            // id would be refused. If a step fails, the child exits with 126, which fails the
            // check for status 2 instead of running the tool as root unnoticed.
            if (c.asOtherUser && (setgroups(0, nullptr) != 0 || setgid(Runner) != 0 || setuid(Runner) != 0))
                _exit(126);
        };
        const Outcome o = Run(launch);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ising-batch: " + c.message + "\n");
        // Two sweeps would print rows, so an empty standard output shows that the refusal came
        // before the run.
        EXPECT_TRUE(o.out.empty()) << "the run was made: " << o.out;
    }
    // An immutable file cannot be deleted, not even by root, so the flag has to go before the
    // folder can be cleared.
    if (haveImmutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(immutableFile, FS_IOC_SETFLAGS, &flags);
    }
    close(immutableFile);
    EXPECT_EQ(ReadFile(theirs), "theirs\n");
    EXPECT_EQ(ReadFile(immutable), "fixed\n");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"closed", "immutable.pbm", "ising-batch", "sticky"}));
    // The sticky folder is counted by itself, since the check above names just the entries of the
    // test folder.
    DIR* d = opendir(sticky.c_str());
    int entries = 0;
    while (readdir(d))
        ++entries;
    closedir(d);
    EXPECT_EQ(entries, 3);   // ".", ".." and theirs.pbm: no temporary file
}

// The temporary name fits next to any valid name.
TEST_F(BatchToolTest, SnapshotNameMayBeAsLongAsTheSystemAllows)
{
    // 255 bytes is the longest name Linux file systems commonly allow. A temporary name made by
    // adding to the target's name would break that limit: six more characters on 250 already make
    // 256.
    for (const size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const Outcome o = Run({"--sweeps", "0", "--snapshot", folder_ + "/" + name});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(IsPbm(ReadFile(folder_ + "/" + name)));
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{name});
        unlink((folder_ + "/" + name).c_str());
    }
}
// A symlink another user planted in a sticky folder that anyone may write to
// (as /tmp) is refused as the kernel's protected_symlinks rule would refuse
// it, whatever the system's setting: the link's folder counts, not the
// target's. Links of the folder's owner or of the runner are followed.
TEST_F(BatchToolTest, SnapshotRefusesAnotherUsersSymlinkInAnOpenStickyFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a symlink to another user";
    // The test runs as root, so uid 0 is the runner in the cases below, and these two ids are
    // strangers to it.
    constexpr uid_t Planter = 65534, FolderOwner = 65533;
    const std::string mine = folder_ + "/mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool chained;   // the path is the runner's own link to the planted one
        bool refused;
    };
    // A link is refused when three things hold together: its folder is sticky, others may write to
    // that folder, and the link belongs to neither the runner nor the folder's owner. Each
    // accepted case breaks one of them: 01775 lacks the write bit for others, 0777 the sticky bit,
    // and in the other two the owner matches.
    const Case cases[] = {
        {"another user's link in an open sticky folder", 01777, 0, Planter, false, true},
        {"reached through the runner's own link", 01777, 0, Planter, true, true},
        {"the folder owner's link", 01777, FolderOwner, FolderOwner, false, false},
        {"the runner's own link", 01777, FolderOwner, 0, false, false},
        {"a sticky folder that not everyone may write to", 01775, 0, Planter, false, false},
        {"an open folder that is not sticky", 0777, 0, Planter, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is removed between cases, so the counter gives each one its own folder, target
        // and link names.
        const std::string drop = folder_ + "/drop" + std::to_string(++n);
        ASSERT_EQ(mkdir(drop.c_str(), 0700), 0);
        ASSERT_EQ(chown(drop.c_str(), c.folderOwner, c.folderOwner), 0);
        // The mode is set by chmod() because the umask could take bits away from the one given to
        // mkdir().
        ASSERT_EQ(chmod(drop.c_str(), c.folderMode), 0);
        const std::string victim = mine + "/precious" + std::to_string(n);
        WriteFile(victim, "precious\n");
        const std::string link = drop + "/snap.pbm";
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        // lchown() changes the link itself; chown() would follow it and give away the target,
        // leaving the link with root.
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string path = link;
        if (c.chained) {
            // In the second case mine/via2.pbm leads to drop2/snap.pbm and that to mine/precious2.
            // The first link is the runner's own in a closed folder, so a check of the given path
            // alone would let the planted one through.
            path = mine + "/via" + std::to_string(n) + ".pbm";
            ASSERT_EQ(symlink(link.c_str(), path.c_str()), 0);
        }
        const Outcome o = Run({"--sweeps", "1", "--snapshot", path});
        if (c.refused) {
            EXPECT_EQ(o.status, 2);
            // The message names the planted link when it was reached through another one;
            // otherwise the path already quoted is that link, and "it" is enough.
            const std::string named = c.chained ? "'" + link + "' is" : "it is";
            EXPECT_EQ(o.err, "ising-batch: cannot write snapshot '" + path + "': " + named +
                                 " another user's symlink, in a folder that anyone may write to\n");
            EXPECT_TRUE(o.out.empty()) << "the run was made";
            EXPECT_TRUE(ReadFile(victim) == "precious\n") << "the runner's file was replaced";
        } else {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_TRUE(IsPbm(ReadFile(victim)));
        }
        struct stat status {};
        // Checked for both outcomes: a refusal must not remove the link, and an accepted run must
        // write to its target and not over it.
        EXPECT_EQ(lstat(link.c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
    }
}
}  // namespace
