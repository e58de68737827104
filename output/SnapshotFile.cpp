#include "SnapshotFile.h"

#include "DescriptorWrites.h"
#include "FolderWalk.h"
#include "PathParts.h"
#include "ShownText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

namespace {
// Short, so that next to any valid target name it is a valid name too.
constexpr const char* TemporaryPrefix = ".ising-";
constexpr int TemporaryRandomLetters = 6;
constexpr int TemporaryNameTries = 100;
constexpr mode_t TemporaryMode = 0600;   // until the file is complete
const char NameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int MaxSymlinkHops = 40;     // as the kernel allows
constexpr mode_t NewFileMode = 0666;   // less the umask
constexpr mode_t ModeBits = 07777;

std::string SystemError(const std::string& what, const std::string& path, int error)
{
    return what + " " + Shown(path) + ": " + std::strerror(error);
}

const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Whether the symlink at link, of linkStatus, is planted (FolderWalk.h's
// rule, for the folder the link lies in).
bool IsPlantedSymlinkAt(const std::string& link, const struct stat& linkStatus)
{
    struct stat folder {};
    if (stat(FolderOf(link).c_str(), &folder) != 0)
        return false;   // the following fails on its own
    return IsPlantedSymlink(folder, linkStatus);
}

// Follows the symlinks at path itself (not those of its folders, which the
// rename follows anyway) to the name the file has, or would have when made.
// A planted symlink (IsPlantedSymlink) is not followed: false, with planted
// naming it.
bool FollowSymlinks(const std::string& path, std::string& target, int& error, std::string& planted)
{
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0) {
            error = errno;
            return error == ENOENT;   // a dangling link names the file to make
        }
        if (!S_ISLNK(status.st_mode))
            return true;
        if (IsPlantedSymlinkAt(target, status)) {
            planted = target;
            return false;
        }
        if (hops == MaxSymlinkHops) {
            error = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0 || length == static_cast<ssize_t>(sizeof link)) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(link, static_cast<size_t>(length));
        target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
}

bool IsImmutableOrAppendOnly(const std::string& path)
{
#ifdef FS_IOC_GETFLAGS
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;   // cannot tell; the rename will
    int flags = 0;
    const bool fixed = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 &&
                       (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    close(descriptor);
    return fixed;
#else
    (void)path;
    return false;
#endif
}

// Gives the new file the owner and group of the one it replaces, as far as
// the system allows (a user may give a file only to a group of theirs); what
// is not allowed stays the runner's, as for any new file.
void KeepOwner(int descriptor, const struct stat& replaced)
{
    if (fchown(descriptor, replaced.st_uid, replaced.st_gid) == 0)
        return;
    if (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) == 0)
        return;
}

// The folder, opened to make, rename and remove files in it by name: a
// folder moved meanwhile takes them along, so nothing is left behind in it.
int OpenFolder(const std::string& folder)
{
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A new temporary file in the folder, with an unpredictable name: its
// descriptor, or -1 with errno.
int CreateTemporaryIn(int folder, std::string& name)
{
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        unsigned char random[TemporaryRandomLetters];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        name = TemporaryPrefix;
        for (const unsigned char byte : random)
            name += NameLetters[byte % (sizeof NameLetters - 1)];
        const int descriptor =
            openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, TemporaryMode);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool SnapshotFile::Prepare(const std::string& path, int outputDescriptor, std::string& error)
{
    path_ = path;
    if (path.empty() || path.back() == '/') {
        error = kind_ + " path " + Shown(path) + " names a folder, not a file";
        return false;
    }
    // Links first: where the system applies the same rule, stat would only
    // say "Permission denied".
    int followError = 0;
    std::string planted;
    if (!FollowSymlinks(path, targetPath_, followError, planted)) {
        if (!planted.empty())
            error = "cannot write " + kind_ + " " + Shown(path) + ": " +
                    (planted == path ? std::string("it is") : Shown(planted) + " is") +
                    " another user's symlink, in a folder that anyone may write to";
        else
            error = SystemError("cannot write " + kind_, path, followError);
        return false;
    }
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        error = SystemError("cannot write " + kind_, path, errno);
        return false;
    }
    if (exists) {
        if (IsFileOf(path, outputDescriptor)) {
            error = kind_ + " path " + Shown(path) + " is the file standard output writes to";
            return false;
        }
        if (S_ISDIR(existing.st_mode)) {
            error = kind_ + " path " + Shown(path) + " is a folder";
            return false;
        }
        if (!S_ISREG(existing.st_mode)) {
            error = kind_ + " path " + Shown(path) + " is " + KindOf(existing.st_mode) + ", not a regular file";
            return false;
        }
    }

    struct stat target {};
    const bool targetExists = stat(targetPath_.c_str(), &target) == 0;
    if (targetExists != exists || (exists && (target.st_dev != existing.st_dev || target.st_ino != existing.st_ino))) {
        // Only a link the kernel resolves by itself (as in /proc) gets here.
        error = "cannot write " + kind_ + " " + Shown(path) + ": cannot tell which file it names";
        return false;
    }
    folder_ = FolderOf(targetPath_);
    struct stat folder {};
    if (stat(folder_.c_str(), &folder) != 0) {
        error = SystemError("cannot write " + kind_, path, errno);
        return false;
    }

    // What would stop the rename at the end.
    if (exists) {
        const uid_t user = geteuid();
        const bool stickyFolder = (folder.st_mode & S_ISVTX) != 0;
        if (stickyFolder && user != 0 && existing.st_uid != user && folder.st_uid != user) {
            error = "cannot replace " + kind_ + " " + Shown(path) +
                    ": it belongs to another user, in a folder where only owners may replace files";
            return false;
        }
        if (IsImmutableOrAppendOnly(targetPath_)) {
            error = "cannot replace " + kind_ + " " + Shown(path) + ": it is marked immutable or append-only";
            return false;
        }
    }
    const int folderDescriptor = OpenFolder(folder_);
    std::string probeName;
    const int probe = folderDescriptor < 0 ? -1 : CreateTemporaryIn(folderDescriptor, probeName);
    if (probe < 0) {
        error = SystemError("cannot write " + kind_, path, errno);
        if (folderDescriptor >= 0)
            close(folderDescriptor);
        return false;
    }
    struct stat probeStatus {};
    const bool probed = fstat(probe, &probeStatus) == 0;
    const int probeError = errno;
    close(probe);
    unlinkat(folderDescriptor, probeName.c_str(), 0);
    close(folderDescriptor);
    if (!probed) {
        error = SystemError("cannot write " + kind_, path, probeError);
        return false;
    }
    if (exists && probeStatus.st_dev != existing.st_dev) {
        error = "cannot replace " + kind_ + " " + Shown(path) + ": it is a mount point";
        return false;
    }

    const mode_t mask = umask(0);
    umask(mask);
    newFileMode_ = NewFileMode & ~mask;
    return true;
}

bool SnapshotFile::Commit(const std::vector<unsigned char>& bytes, std::string& error)
{
    const std::string targetName = NameOf(targetPath_);
    const int folder = OpenFolder(folder_);
    std::string temporaryName;
    const int descriptor = folder < 0 ? -1 : CreateTemporaryIn(folder, temporaryName);
    if (descriptor < 0) {
        error = SystemError("cannot write " + kind_, path_, errno);
        if (folder >= 0)
            close(folder);
        return false;
    }
    // The target as it is now, for the file that takes its place.
    struct stat target {};
    mode_t mode = newFileMode_;
    if (fstatat(folder, targetName.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(target.st_mode)) {
        KeepOwner(descriptor, target);
        mode = target.st_mode & ModeBits;
    }
    const WriteOutcome out = WriteAll(descriptor, bytes.data(), bytes.size());
    if (out.error != 0)
        errno = out.error;
    const bool written = out.error == 0 && fchmod(descriptor, mode) == 0 && fsync(descriptor) == 0;
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    const bool renamed = written && closed && renameat(folder, temporaryName.c_str(), folder, targetName.c_str()) == 0;
    const int failure = !written ? writeError : errno;
    if (!renamed)
        unlinkat(folder, temporaryName.c_str(), 0);
    close(folder);
    if (!renamed) {
        error = SystemError("cannot write " + kind_, path_, failure);
        return false;
    }
    return true;
}

bool SnapshotFile::SameTargetAs(const SnapshotFile& other) const
{
    return !targetPath_.empty() && !other.targetPath_.empty() && NameOf(targetPath_) == NameOf(other.targetPath_) &&
           SameFile(folder_, other.folder_);
}
