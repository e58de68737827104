#include "FrameFolder.h"

#include "FrameSeries.h"
#include "PathParts.h"
#include "ShownText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return ours && name == FrameFileName(start, pass);
}

bool PrepareFrameFolder(const BatchOptions& options, std::vector<std::string>& oldFrames, std::string& error)
{
    oldFrames.clear();
    if (!MakeFolders(options.framesPath, error))
        return false;
    DIR* folder = opendir(options.framesPath.c_str());
    if (!folder) {
        error = "cannot read frame folder " + Shown(options.framesPath) + ": " + std::strerror(errno);
        return false;
    }
    while (const dirent* entry = readdir(folder))
        if (LooksLikeFrame(entry->d_name))
            oldFrames.emplace_back(entry->d_name);
    closedir(folder);
    std::sort(oldFrames.begin(), oldFrames.end());
    if (options.framesReplace)
        return true;
    const auto foreign = std::find_if(oldFrames.begin(), oldFrames.end(),
                                      [&](const std::string& name) { return !IsRunFrame(options, name); });
    if (foreign != oldFrames.end()) {
        error = "frame folder " + Shown(options.framesPath) + " holds " + Shown(*foreign) +
                ", a frame this run would not write (--frames-replace removes the earlier frames first)";
        return false;
    }
    return true;
}

bool RemoveOldFrames(const std::string& folder, const std::vector<std::string>& names, std::string& error)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = "cannot read frame folder " + Shown(folder) + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string& name : names)
        if (unlinkat(descriptor, name.c_str(), 0) != 0 && errno != ENOENT) {
            error = "cannot remove earlier frame " + Shown(name) + " from " + Shown(folder) + ": " +
                    std::strerror(errno);
            close(descriptor);
            return false;
        }
    close(descriptor);
    return true;
}

bool IsOneOfTheRunsFrames(const BatchOptions& options, const std::string& path)
{
    return IsRunFrame(options, NameOf(path)) && SameFile(FolderOf(path), options.framesPath);
}
