#pragma once
// A file that appears whole or not at all: written to a temporary file in the
// target's folder and renamed over the target once complete.

#include <string>
#include <vector>

class SnapshotFile {
public:
    SnapshotFile() = default;
    ~SnapshotFile();   // removes the temporary file unless committed
    SnapshotFile(const SnapshotFile&) = delete;
    SnapshotFile& operator=(const SnapshotFile&) = delete;

    // Creates the temporary file next to path, so that a path that cannot be
    // written fails here, before any work is done.
    bool Open(const std::string& path, std::string& error);
    // Writes bytes to the temporary file and renames it to the target.
    bool Commit(const std::vector<unsigned char>& bytes, std::string& error);
    // Removes the temporary file; the target is left as it was.
    void Discard();

private:
    std::string targetPath_;
    std::string temporaryPath_;
    int descriptor_ = -1;
};

// The lattice as a binary PBM (P4): 250 x 250, x = i, y = j, black = spin 0.
std::vector<unsigned char> EncodeLatticePbm();
