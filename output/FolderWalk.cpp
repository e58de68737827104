/*
 * Opens a folder by resolving its path in user space, one name at a time, relative to a descriptor
 * for the folder reached so far. Names still to visit sit on a stack; a symlink's target is split
 * and pushed onto that stack, so its parts get the same checks as the original ones. Exactly one
 * step descriptor is open during the walk, and each way out closes it. The result holds a readable
 * descriptor, a missing mark, a planted link or an error.
 */
#include "FolderWalk.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// O_PATH needs no read permission on the folders passed through. O_NOFOLLOW makes a symlink fail
// instead of being followed.
constexpr int StepFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The components of path, last first, so that the next is at the back.
void PushComponents(const std::string& path, std::vector<std::string>& pending)
{
    std::vector<std::string> parts;
    // Empty parts are skipped: "a//b/" gives a and b.
    for (size_t begin = 0; begin <= path.size();) {
        const size_t slash = path.find('/', begin);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    // With c still pending, pushing "a/b" leaves c, b, a, so a link's target is walked before what
    // followed the link.
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Moves the walk one step, from at to name inside it; at is closed either way.
int Step(int at, const char* name)
{
    const int next = openat(at, name, StepFlags);
    // close may change errno, and the caller reads it after this returns.
    const int cause = errno;
    close(at);
    errno = cause;
    return next;
}

FolderWalk Failed(int at, int error)
{
    if (at >= 0)
        close(at);
    FolderWalk walk;
    walk.error = error;
    return walk;
}
}  // namespace

bool IsPlantedSymlink(const struct stat& folder, const struct stat& link)
{
    // In a folder of mode 1777 owned by uid 0, a link of uid 1001 is refused to a process of uid
    // 1000; links of uid 0 or 1000 pass.
    const bool openSticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return openSticky && link.st_uid != folder.st_uid && link.st_uid != geteuid();
}

FolderWalk WalkToFolder(const std::string& path)
{
    if (path.empty())
        return Failed(-1, ENOENT);
    std::vector<std::string> pending;
    PushComponents(path, pending);
    int at = open(path[0] == '/' ? "/" : ".", StepFlags);
    if (at < 0)
        return Failed(-1, errno);
    std::string walked = path[0] == '/' ? "/" : "";
    int linksFollowed = 0;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == "." || name == "..") {
            at = Step(at, name.c_str());
            if (at < 0)
                return Failed(-1, errno);
            walked = Joined(walked, name);
            continue;
        }
        struct stat status {};
        if (fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Failed(at, errno);
            close(at);
            FolderWalk walk;
            walk.missing = true;
            return walk;
        }
        if (S_ISLNK(status.st_mode)) {
            struct stat folder {};
            if (fstat(at, &folder) != 0)
                return Failed(at, errno);
            if (IsPlantedSymlink(folder, status)) {
                close(at);
                FolderWalk walk;
                walk.planted = Joined(walked, name);
                // True only when the last name of the given path is itself the link, with no link
                // followed before it.
                walk.plantedIsPath = linksFollowed == 0 && pending.empty();
                return walk;
            }
            if (++linksFollowed > MaxFolderWalkLinks)
                return Failed(at, ELOOP);
            char target[PATH_MAX];
            const ssize_t length = readlinkat(at, name.c_str(), target, sizeof target);
            // readlinkat cuts a long target off silently, so a completely filled buffer counts as
            // too long.
            if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
                return Failed(at, length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG);
            const std::string next(target, static_cast<size_t>(length));
            // An absolute target restarts at the root. A relative one goes on from at, the folder
            // that holds the link.
            if (next[0] == '/') {
                close(at);
                at = open("/", StepFlags);
                if (at < 0)
                    return Failed(-1, errno);
                walked = "/";
            }
            PushComponents(next, pending);
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return Failed(at, ENOTDIR);
        at = Step(at, name.c_str());   // a link swapped in meanwhile fails here (O_NOFOLLOW)
        if (at < 0)
            return Failed(-1, errno);
        walked = Joined(walked, name);
    }
    FolderWalk walk;
    // An O_PATH descriptor cannot list the folder, so it is opened again for reading, through "."
    // and not by its path.
    walk.descriptor = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    walk.error = walk.descriptor < 0 ? errno : 0;
    close(at);
    return walk;
}
