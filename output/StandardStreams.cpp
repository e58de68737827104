/*
 * Fills gaps among the three standard descriptors in ascending order, since open() returns the
 * lowest free number, and separately probes a descriptor with a zero-length write.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int StandardDescriptors = 3;
constexpr int NoStreamsExitStatus = 1;
}  // namespace

OutputState OpenStandardStreams()
{
    OutputState output = OutputState::Usable;
    for (int descriptor = 0; descriptor < StandardDescriptors; ++descriptor) {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags < 0 && errno == EBADF) {
            // The lower descriptors are open, so open() takes this one.
            const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened != descriptor)
                _exit(NoStreamsExitStatus);   // nowhere safe to say so
            if (descriptor == STDOUT_FILENO)
                output = OutputState::WasClosed;
            continue;
        }
#ifdef O_PATH
        // An O_PATH descriptor names a file but refuses both read and write.
        const bool pathOnly = (flags & O_PATH) != 0;
#else
        const bool pathOnly = false;
#endif
        // O_RDONLY is 0, so the access mode is compared under its mask; testing it as a bit would
        // never match.
        if (descriptor == STDOUT_FILENO && ((flags & O_ACCMODE) == O_RDONLY || pathOnly))
            output = OutputState::NotWritable;
    }
    return output;
}

int EmptyWriteError(int descriptor)
{
    static const char nothing[1] = {};
    while (write(descriptor, nothing, 0) < 0) {
        // An interrupted write says nothing about the descriptor, so it is tried again.
        if (errno != EINTR)
            return errno;
    }
    return 0;
}
