#pragma once
// A file that appears whole or not at all: written to a temporary file in the
// target's folder and renamed over the target once complete.
//
// The target is what the path names, through any symlinks (the links stay);
// it must be a regular file or not exist yet. A new file gets mode 0666 less
// the umask; a file replaced keeps its mode (and, where the system allows,
// its owner and group).

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class SnapshotFile {
public:
    // kind names the file in messages: "snapshot", "frame".
    explicit SnapshotFile(std::string kind = "snapshot") : kind_(std::move(kind)) {}

    // Checks, before any work, everything that can be checked: the target is
    // a regular file or nothing, not the file behind outputDescriptor, may be
    // replaced in its folder, and the folder takes a new file (one is made
    // and removed again). Nothing is left behind; the error names the path.
    bool Prepare(const std::string& path, int outputDescriptor, std::string& error);

    // Writes bytes to a temporary file next to the target and renames it to
    // the target. On failure the target is as it was and no temporary file
    // is left.
    bool Commit(const std::vector<unsigned char>& bytes, std::string& error);

    // Whether both, once prepared, would write the same file: the same name
    // in the same folder, the folders compared as files (by device and
    // inode), so that no spelling of the path hides it.
    bool SameTargetAs(const SnapshotFile& other) const;

private:
    std::string kind_;
    std::string path_;         // as given, for messages
    std::string targetPath_;   // the path with its symlinks followed
    std::string folder_;       // the target's folder
    mode_t newFileMode_ = 0;
};
