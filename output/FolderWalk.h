#pragma once
// A folder opened by its path one component at a time from a descriptor
// held at each step, every symlink on the way read and followed here rather
// than by the kernel, so that a planted one (IsPlantedSymlink) is refused
// wherever it stands in the path, in the links' own targets too, and no
// component can be swapped for a link between the check and the use.

#include <string>
#include <sys/stat.h>

// How many symlinks one walk follows at most, as the kernel allows.
constexpr int MaxFolderWalkLinks = 40;

// A symlink that the kernel's protected_symlinks rule would not let this
// process follow: it lies in a sticky folder that anyone may write to (as
// /tmp) and belongs neither to that folder's owner nor to this process's
// user, so another user may have planted it to make a file of ours land
// elsewhere. Applied whatever the system's own setting says. folder is the
// status of the folder that holds the link.
bool IsPlantedSymlink(const struct stat& folder, const struct stat& link);

struct FolderWalk {
    int descriptor = -1;   // the folder, open to read (close-on-exec), or -1
    bool missing = false;  // a component does not exist: the walk stopped there
    // The planted symlink met, as a path (its folder as walked, then its
    // name), or empty; plantedIsPath: it is the whole path as given.
    std::string planted;
    bool plantedIsPath = false;
    int error = 0;         // errno of what failed otherwise (ENOTDIR, EACCES, ELOOP ...), or 0
};

// Opens path (absolute, or from the working folder) as a folder. The caller
// closes the descriptor. "." and ".." are taken as the kernel takes them,
// ".." from where the walk stands after any link.
FolderWalk WalkToFolder(const std::string& path);
