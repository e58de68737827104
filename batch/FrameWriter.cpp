/*
 * Puts a run's frames into a folder reached through an open descriptor, each written under a
 * temporary name and then renamed. Prepare comes first: it opens the folder, checks the frames
 * already there and decides whether staging_ is set, and Write, ProbeTarget and Finish take their
 * target from that. With staging_ set, Finish moves the new frames out of the hidden folder and
 * removes the names in earlier_; without it the frames are in place already and only need syncing.
 * Once Finish or Abandon has done its work, done_ keeps both from acting again.
 */
#include "FrameWriter.h"

#include "DescriptorWrites.h"
#include "FolderWalk.h"
#include "FrameFolder.h"
#include "FrameSeries.h"
#include "ShownText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Hidden, and next to a frame's name still a short name.
constexpr const char* TemporaryPrefix = ".ising-";
constexpr int RandomLetters = 6;
const char NameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* StagingSuffix = "frames";   // the hidden folder of a new series
constexpr const char* ProbeSuffix = "probe";
constexpr mode_t StagingMode = 0700;
constexpr mode_t NewFileMode = 0666;   // less the umask, as for any new file

std::string SystemError(const std::string& what, const std::string& path, int error)
{
    return what + " " + Shown(path) + ": " + std::strerror(error);
}

// Every name in folder but . and .., read through a descriptor of its own
// (a duplicate would share the folder's read position).
bool ListNames(int folder, std::vector<std::string>& names)
{
    names.clear();
    const int descriptor = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const listing = descriptor < 0 ? nullptr : fdopendir(descriptor);
    if (!listing) {
        // fdopendir takes the descriptor over only when it succeeds, and closedir then closes it;
        // after a failure it is still ours to close.
        if (descriptor >= 0)
            close(descriptor);
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno, cleared here, tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    const bool complete = errno == 0;
    closedir(listing);
    return complete;
}

// Removes what folder holds (files only: a new series holds no folder), and
// then, if name is given, the folder itself from parent.
void RemoveFolder(int parent, const std::string& name, int folder)
{
    std::vector<std::string> names;
    ListNames(folder, names);
    for (const std::string& entry : names)
        unlinkat(folder, entry.c_str(), 0);
    // The caller's descriptor is closed here, so the caller must set its own copy to -1, or the
    // destructor would close that number again.
    close(folder);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

bool RandomName(std::string& letters)
{
    unsigned char random[RandomLetters];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return false;
    letters.clear();
    // sizeof counts the closing null, so the divisor is 62: byte 200 gives 200 % 62 = 14, the
    // letter o.
    for (const unsigned char byte : random)
        letters += NameLetters[byte % (sizeof NameLetters - 1)];
    return true;
}
}  // namespace

FrameWriter::~FrameWriter()
{
    if (staging_ >= 0)
        close(staging_);
    if (folder_ >= 0)
        close(folder_);
}

std::string FrameWriter::PathOf(const std::string& name) const
{
    const std::string& folder = options_.framesPath;
    // For messages only: the files themselves are reached by name under a descriptor. back() needs
    // a path that is not empty.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool FrameWriter::Prepare(const BatchOptions& options, int outputDescriptor, std::string& error)
{
    options_ = options;
    // Kept for CheckEarlierFrame; if the descriptor cannot be examined, the comparison with
    // standard output's file is left out.
    hasOutputStatus_ = fstat(outputDescriptor, &outputStatus_) == 0;
    const std::string& path = options.framesPath;
    const auto planted = [&](const FolderWalk& walk) {
        error = "cannot use frame folder " + Shown(path) + ": " +
                (walk.plantedIsPath ? std::string("it is") : Shown(walk.planted) + " is") +
                " another user's symlink, in a folder that anyone may write to";
        return false;
    };
    // The links on the way first, so that no folder is made through a
    // planted one; then again from the top once the missing ones are made.
    FolderWalk walk = WalkToFolder(path);
    if (walk.descriptor >= 0)
        close(walk.descriptor);
    if (!walk.planted.empty())
        return planted(walk);
    if (!MakeFolders(path, error))
        return false;
    walk = WalkToFolder(path);
    if (!walk.planted.empty())
        return planted(walk);
    if (walk.descriptor < 0) {
        error = SystemError("cannot read frame folder", path, walk.missing ? ENOENT : walk.error);
        return false;
    }
    // The writer owns the descriptor from here, so the error returns below leave closing it to the
    // destructor.
    folder_ = walk.descriptor;
    std::vector<std::string> names;
    if (fstat(folder_, &folderStatus_) != 0 || !ListNames(folder_, names)) {
        error = SystemError("cannot read frame folder", path, errno);
        return false;
    }
    // The listing once, against the names the run writes: whatever is in
    // the way of a frame is found now, not when the run gets there.
    const auto notFrame = [](const std::string& name) { return !LooksLikeFrame(name); };
    names.erase(std::remove_if(names.begin(), names.end(), notFrame), names.end());
    // A listing comes in no set order; sorted, the frame that an error names does not depend on
    // it.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const bool ours = IsRunFrame(options, name);
        if (!ours && !options.framesReplace) {
            error = "frame folder " + Shown(path) + " holds " + Shown(name) +
                    ", a frame this run would not write (--frames-replace replaces the earlier frames)";
            return false;
        }
        if (!CheckEarlierFrame(name, ours, error))
            return false;
        // A frame written again is replaced by the rename in Finish, so only the others need
        // removing. After a run of Starts 1 to 4, a run of Starts 1 and 2 lists here those of 3
        // and 4.
        if (!ours)
            earlier_.push_back(name);
    }
    std::string letters;
    if (!RandomName(letters)) {
        error = SystemError("cannot write frame", PathOf(FrameFileName(options.firstStart, 0)), errno);
        return false;
    }
    // With the letters aB3xYz this gives .ising-aB3xYz-, which the frame glob does not match and
    // by which Abandon knows this run's files.
    temporaryPrefix_ = TemporaryPrefix + letters + "-";
    owner_ = getpid();
    // names now holds frames only, so one earlier frame is enough for a hidden folder, even if
    // this run writes it again. The folder is made before the probe, which must test the place the
    // frames go to. Abandon needs the prefix and owner set above.
    if ((!names.empty() && !MakeStaging(error)) || !ProbeTarget(error)) {
        Abandon();
        return false;
    }
    return true;
}

bool FrameWriter::CheckEarlierFrame(const std::string& name, bool replaced, std::string& error) const
{
    struct statx status {};
    // The link itself is examined, not its target, since rename and unlink act on the link.
    if (statx(folder_, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID | STATX_INO, &status) != 0) {
        if (errno == ENOENT)
            return true;   // gone meanwhile
        error = SystemError("cannot read frame folder", options_.framesPath, errno);
        return false;
    }
    const std::string shown = Shown(PathOf(name));
    const std::string cannot = (replaced ? "cannot replace frame " : "cannot remove earlier frame ") + shown + ": ";
    const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
    if (S_ISDIR(status.stx_mode)) {
        error = "frame path " + shown + " is a folder";
        return false;
    }
    // Device and inode together identify a file, whatever its name. Replacing or removing this one
    // would take the name away from the output still being written.
    if (hasOutputStatus_ && outputStatus_.st_dev == device && outputStatus_.st_ino == status.stx_ino) {
        error = "frame path " + shown + " is the file standard output writes to";
        return false;
    }
    const uid_t user = geteuid();
    const bool sticky = (folderStatus_.st_mode & S_ISVTX) != 0;
    // In a sticky folder a file may be removed by its owner, the folder's owner or root. User 1000
    // cannot replace user 1001's frame in a folder of root's, but can in a sticky folder of their
    // own.
    if (sticky && user != 0 && status.stx_uid != user && folderStatus_.st_uid != user) {
        error = cannot + "it belongs to another user, in a folder where only owners may " +
                (replaced ? "replace" : "remove") + " files";
        return false;
    }
    const uint64_t fixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    // An attribute bit means something only where the mask says the file system reports it, so one
    // not reported refuses nothing.
    if ((status.stx_attributes & status.stx_attributes_mask & fixed) != 0) {
        error = cannot + "it is marked immutable or append-only";
        return false;
    }
    const bool mountRoot = (status.stx_attributes & status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    // A bind mount from the same file system has the same device number, so only the attribute
    // shows it; the device comparison serves where the attribute is not reported.
    if (mountRoot || device != folderStatus_.st_dev) {
        error = cannot + "it is a mount point";
        return false;
    }
    return true;
}

bool FrameWriter::MakeStaging(std::string& error)
{
    stagingName_ = temporaryPrefix_ + StagingSuffix;
    if (mkdirat(folder_, stagingName_.c_str(), StagingMode) == 0)
        staging_ = openat(folder_, stagingName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (staging_ < 0) {
        // Saved before unlinkat, which may overwrite errno and hide why the folder could not be
        // made or opened.
        const int cause = errno;
        unlinkat(folder_, stagingName_.c_str(), AT_REMOVEDIR);
        error = SystemError("cannot write frame", PathOf(FrameFileName(options_.firstStart, 0)), cause);
        return false;
    }
    return true;
}

// Whether the folder the frames go to takes a new file: one is made and
// removed again.
bool FrameWriter::ProbeTarget(std::string& error)
{
    // The same choice as in Write, so the probe meets the conditions that the frames will meet.
    const int target = staging_ >= 0 ? staging_ : folder_;
    const std::string probe = temporaryPrefix_ + ProbeSuffix;
    const int descriptor =
        openat(target, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    if (descriptor < 0) {
        error = SystemError("cannot write frame", PathOf(FrameFileName(options_.firstStart, 0)), errno);
        return false;
    }
    close(descriptor);
    unlinkat(target, probe.c_str(), 0);
    return true;
}

bool FrameWriter::Write(long start, long pass, const std::vector<unsigned char>& bytes, std::string& error)
{
    const std::string name = FrameFileName(start, pass);
    const std::string temporary = temporaryPrefix_ + name;   // no other process writes this frame
    const int target = staging_ >= 0 ? staging_ : folder_;
    const int descriptor =
        openat(target, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    if (descriptor < 0) {
        error = SystemError("cannot write frame", FramePath(options_.framesPath, start, pass), errno);
        return false;
    }
    int failure = WriteAll(descriptor, bytes.data(), bytes.size()).error;
    // Some file systems report a failed write only at close, so its error counts too, unless an
    // earlier one is already held.
    if (close(descriptor) != 0 && failure == 0)
        failure = errno;
    // Within one folder the rename is a single step: whoever looks at the frame's name finds a
    // whole file or none.
    if (failure == 0 && renameat(target, temporary.c_str(), target, name.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        unlinkat(target, temporary.c_str(), 0);
        error = SystemError("cannot write frame", FramePath(options_.framesPath, start, pass), failure);
        return false;
    }
    return true;
}

bool FrameWriter::Finish(std::string& error)
{
    if (folder_ < 0 || done_)
        return true;
    const std::string& path = options_.framesPath;
    // The frames' data on disk before any earlier frame goes (see the
    // header): one sync of the file system rather than one a frame.
    if (syncfs(staging_ >= 0 ? staging_ : folder_) != 0) {
        error = SystemError("cannot write frames to", path, errno);
        return false;
    }
    if (staging_ >= 0) {
        std::vector<std::string> names;
        if (!ListNames(staging_, names)) {
            error = SystemError("cannot write frames to", path, errno);
            return false;
        }
        // The hidden folder lies inside the frame folder, so each move is a rename that replaces
        // an earlier frame of the same name in one step.
        for (const std::string& name : names)
            if (renameat(staging_, name.c_str(), folder_, name.c_str()) != 0) {
                error = "cannot put frame " + Shown(PathOf(name)) + " in place: " + std::strerror(errno);
                return false;
            }
        // Reached only when the new frames are all in place. A frame that is already gone needs no
        // removing, so ENOENT is no failure.
        for (const std::string& name : earlier_)
            if (unlinkat(folder_, name.c_str(), 0) != 0 && errno != ENOENT) {
                error = SystemError("cannot remove earlier frame", PathOf(name), errno);
                return false;
            }
        RemoveFolder(folder_, stagingName_, staging_);
        staging_ = -1;
    }
    // The renames and removals above came after the sync of the data and changed the folder
    // itself, which needs a sync of its own.
    if (fsync(folder_) != 0) {
        error = SystemError("cannot write frames to", path, errno);
        return false;
    }
    done_ = true;
    return true;
}

void FrameWriter::Abandon()
{
    // An empty prefix means that Prepare stopped before any file of this run was made. Without
    // this test the loop below would match every name and remove the folder's files.
    if (folder_ < 0 || done_ || temporaryPrefix_.empty() || getpid() != owner_)
        return;
    done_ = true;
    if (staging_ >= 0) {
        RemoveFolder(folder_, stagingName_, staging_);
        staging_ = -1;
        return;
    }
    std::vector<std::string> names;
    ListNames(folder_, names);
    // Only names with this run's prefix go: a leftover .ising-aB3xYz-start-... is removed, while a
    // finished start-... frame stays.
    for (const std::string& name : names)
        if (name.compare(0, temporaryPrefix_.size(), temporaryPrefix_) == 0)
            unlinkat(folder_, name.c_str(), 0);
}
