#pragma once
// The frames of a run, written through the frame folder's descriptor, which
// is opened and checked once before the run: a frame then costs an open, a
// write and a rename, and forked workers inherit the writer as it is.
//
// Earlier frames are never lost to a run that does not end well. Where the
// folder already holds frames (those this run writes again, or with
// --frames-replace any), the new series goes into a hidden folder inside it
// and takes the earlier one's place only once it is complete and on disk
// (Finish); until then the earlier series stays as it was, and any other
// ending removes the hidden folder (Abandon). Into a folder without frames
// they are written in place, and a run that ends early keeps those it
// wrote, each whole.
//
// Durability: no frame is synced on its own, which cost more than the
// frame. The run's frames are synced once, at its end, before the earlier
// series is removed, so that a system crash can lose no series that was
// complete; a crash during a run may leave the frames written since it
// began empty or missing, but never the earlier ones in their place.

#include "BatchOptions.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

class FrameWriter {
public:
    FrameWriter() = default;
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    ~FrameWriter();   // closes the descriptors, and removes nothing

    // Before any work: makes options.framesPath (with its parents) and opens
    // it, refusing another user's symlink planted in an open sticky folder
    // anywhere on the way; lists it once and checks every earlier frame
    // there that the run would replace or remove (no folder in its place,
    // not standard output's file, not another user's in a sticky folder,
    // not immutable, no mount point), and refuses one this run would not
    // write unless options.framesReplace; checks that the folder takes a
    // new file. Removes nothing. False with error, for exit status 2.
    bool Prepare(const BatchOptions& options, int outputDescriptor, std::string& error);

    // The frame of start after pass, whole or not at all: a temporary file
    // renamed to the frame's name, none left behind on failure. False with
    // error naming the frame. Contract: prepared.
    bool Write(long start, long pass, const std::vector<unsigned char>& bytes, std::string& error);

    // Once every frame is written, in the process that prepared it: syncs
    // the frames, then puts them in the earlier series' place and removes
    // that. False with error (the earlier series stays if the sync failed);
    // nothing to do if not prepared.
    bool Finish(std::string& error);

    // On any other ending of the process that prepared it: removes the
    // hidden folder with the new frames, or in place the temporary files a
    // killed worker may have left. Nothing in any other process (a worker),
    // or once finished or abandoned.
    void Abandon();

private:
    bool CheckEarlierFrame(const std::string& name, bool replaced, std::string& error) const;
    bool MakeStaging(std::string& error);
    bool ProbeTarget(std::string& error);
    std::string PathOf(const std::string& name) const;

    BatchOptions options_;
    struct stat outputStatus_ {};        // standard output's file, if hasOutputStatus_
    bool hasOutputStatus_ = false;
    int folder_ = -1;                    // the frame folder
    int staging_ = -1;                   // the hidden folder inside it, or -1: frames go in place
    std::string stagingName_;
    std::string temporaryPrefix_;        // of this run's temporary files, random letters in it
    std::vector<std::string> earlier_;   // the earlier frames that Finish removes (those not written again)
    struct stat folderStatus_ {};
    pid_t owner_ = 0;                    // the process that prepared it
    bool done_ = false;                  // finished or abandoned
};
