/*
 * Judges by name alone whether a file is a frame, and whether this run writes it. The digits at
 * fixed places give a Start and a pass, which are checked against the options, and the name built
 * anew from them must equal the one given.
 */
#include "FrameFolder.h"

#include "FrameSeries.h"
#include "PathParts.h"

#include <cstdlib>
#include <fnmatch.h>

namespace {
// The README's movie glob takes every name of this form.
constexpr const char* FrameGlob = "start-*-pass-*.png";
constexpr size_t StartDigitsAt = 6;   // after "start-"
constexpr size_t PassDigitsAt = StartDigitsAt + FrameStartDigits + 6;   // after "-pass-"
}  // namespace

bool LooksLikeFrame(const std::string& name)
{
    return fnmatch(FrameGlob, name.c_str(), FNM_PERIOD) == 0;
}

bool IsRunFrame(const BatchOptions& options, const std::string& name)
{
    if (name.size() != FrameFileName(1, 0).size())
        return false;
    const long start = std::strtol(name.substr(StartDigitsAt, FrameStartDigits).c_str(), nullptr, 10);
    const long pass = std::strtol(name.substr(PassDigitsAt, FramePassDigits).c_str(), nullptr, 10);
    const FrameSpacing spacing{options.frameEvery, options.framesPerDecade};
    const bool ours = start >= options.firstStart && start <= options.LastStart() && pass >= 0 &&
                      pass <= options.sweeps && IsFramePass(pass, spacing, options.sweeps);
    // strtol lets spaces, signs and trailing characters through, so only the comparison with the
    // rebuilt name shows that those places held plain digits.
    return ours && name == FrameFileName(start, pass);
}

bool IsOneOfTheRunsFrames(const BatchOptions& options, const std::string& path)
{
    return IsRunFrame(options, NameOf(path)) && SameFile(FolderOf(path), options.framesPath);
}
