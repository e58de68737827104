#pragma once
// The names of a run's frames, for the checks of the frame folder made
// before any work (FrameWriter.h). A folder that still holds frames of an
// earlier run which this run would not write is refused: a movie made from
// the folder's frames would show both runs. With --frames-replace the new
// series takes the place of the earlier one instead.

#include "BatchOptions.h"

#include <string>

// Whether name is a frame's name as the glob start-*-pass-*.png sees it.
bool LooksLikeFrame(const std::string& name);

// Whether name is the name of a frame this run writes (FrameFileName of one
// of its Starts and frame passes).
bool IsRunFrame(const BatchOptions& options, const std::string& name);

// Whether path names a file in the frame folder with one of this run's frame
// names (the snapshot would overwrite a frame, or a frame the snapshot).
// Contract: the frame folder exists.
bool IsOneOfTheRunsFrames(const BatchOptions& options, const std::string& path);
