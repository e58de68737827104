#include "DescriptorWrites.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

WriteOutcome WriteAll(int descriptor, const void* data, size_t size, const GiveUpTest& giveUp)
{
    const auto* const bytes = static_cast<const char*>(data);
    WriteOutcome outcome;
    while (outcome.written < size) {
        const ssize_t n = write(descriptor, bytes + outcome.written, size - outcome.written);
        if (n > 0) {
            outcome.written += static_cast<size_t>(n);
            continue;
        }
        const int error = n < 0 ? errno : EIO;
        const bool retry = error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
        if (retry && !(giveUp && giveUp(outcome.written))) {
            if (error != EINTR) {
                pollfd ready{descriptor, POLLOUT, 0};
                poll(&ready, 1, -1);
            }
            continue;
        }
        outcome.error = error;
        return outcome;
    }
    return outcome;
}

bool CutRegularFileBack(int descriptor, off_t length)
{
    struct stat status {};
    return length >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
           ftruncate(descriptor, length) == 0;
}

off_t NextWriteOffset(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    struct stat status {};
    if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return status.st_size;
    return lseek(descriptor, 0, SEEK_CUR);
}
