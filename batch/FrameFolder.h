#pragma once
// The frame folder of a run, made and checked before any work. A folder
// that still holds frames of an earlier run which this run would not write
// is refused: a movie made from the folder's frames would show both runs.
// With --frames-replace the earlier frames are removed first instead.

#include "BatchOptions.h"

#include <string>
#include <vector>

// Whether name is a frame's name as the glob start-*-pass-*.png sees it.
bool LooksLikeFrame(const std::string& name);

// Whether name is the name of a frame this run writes (FrameFileName of one
// of its Starts and frame passes).
bool IsRunFrame(const BatchOptions& options, const std::string& name);

// Makes options.framesPath (with its parents) and lists the frames it holds
// (LooksLikeFrame), sorted, in oldFrames. Fails, with error for exit status
// 2, if the folder cannot be made or read, or, unless options.framesReplace,
// if one of them is not a frame this run writes (the error names it).
bool PrepareFrameFolder(const BatchOptions& options, std::vector<std::string>& oldFrames, std::string& error);

// Removes the frames named from the folder, through the folder's own
// descriptor (no path can be swapped in meanwhile); fails at the first that
// cannot be removed, naming it.
bool RemoveOldFrames(const std::string& folder, const std::vector<std::string>& names, std::string& error);

// Whether path names a file in the frame folder with one of this run's frame
// names (the snapshot would overwrite a frame, or a frame the snapshot).
// Contract: the frame folder exists.
bool IsOneOfTheRunsFrames(const BatchOptions& options, const std::string& path);
