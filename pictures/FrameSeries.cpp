#include "FrameSeries.h"

#include "ShownText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
constexpr mode_t FolderMode = 0777;   // less the umask, as mkdir(1) makes them

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates one folder whose parent exists.
bool MakeOneFolder(const std::string& path, const std::string& requested, std::string& error)
{
    if (mkdir(path.c_str(), FolderMode) == 0)
        return true;
    const int cause = errno;
    // Also when another process made it meanwhile.
    if (IsFolder(path))
        return true;
    if (cause == EEXIST)
        error = "cannot create folder " + Shown(requested) + ": " + Shown(path) + " exists and is not a folder";
    else
        error = "cannot create folder " + Shown(requested) + ": " + std::strerror(cause);
    return false;
}
}  // namespace

std::string FrameFileName(long start, long pass)
{
    char name[64];
    std::snprintf(name, sizeof name, "start-%0*ld-pass-%0*ld.png", FrameStartDigits, start, FramePassDigits, pass);
    return name;
}

std::string FramePath(const std::string& folder, long start, long pass)
{
    if (folder.empty() || folder.back() == '/')
        return folder + FrameFileName(start, pass);
    return folder + "/" + FrameFileName(start, pass);
}

bool IsFramePass(long pass, long every, long lastPass)
{
    return pass % every == 0 || pass == lastPass;
}

bool IsFramePass(long pass, const FrameSpacing& spacing, long lastPass)
{
    if (spacing.perDecade == 0)
        return IsFramePass(pass, spacing.every, lastPass);
    if (pass <= 1 || pass == lastPass)
        return true;   // the start configuration, the first point 10^0 and the last
    // The first point above pass - 1 is 10^(k / n) with k = floor(n lg(pass - 1)) + 1;
    // pass is a frame if that point is at most pass. Powers of ten are exact
    // in both directions, so the decades themselves fall where they should.
    const double n = spacing.perDecade;
    const double k = std::floor(n * std::log10(static_cast<double>(pass - 1))) + 1;
    return std::pow(10.0, k / n) <= static_cast<double>(pass);
}

bool MakeFolders(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "cannot create folder: the name is empty";
        return false;
    }
    // Each prefix that ends a path component, from the top down.
    for (size_t end = path.find_first_not_of('/'); end != std::string::npos;) {
        end = path.find('/', end);
        const std::string prefix = path.substr(0, end);
        if (!IsFolder(prefix) && !MakeOneFolder(prefix, path, error))
            return false;
        if (end != std::string::npos)
            end = path.find_first_not_of('/', end);
    }
    if (!IsFolder(path)) {   // "/" alone, or a path whose last part vanished
        error = "cannot create folder " + Shown(path) + ": it is not a folder";
        return false;
    }
    return true;
}
