/*
 * Pushes a whole buffer through a raw descriptor, and takes an unfinished tail back off a regular
 * file. The two jobs share only the descriptor's file offset: a write moves it to the end of its
 * bytes, and the cut reads it as the point where this writer stopped. A failed write's errno is
 * copied into the result at once.
 */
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
            // After EINTR the write is simply tried again. If a signal ends the poll, the next
            // write meets the full descriptor again, and giveUp is asked once more.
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

CutBack CutOwnBytesBack(int descriptor, off_t from)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return CutBack::Failed;
    if (!S_ISREG(status.st_mode))
        return CutBack::NotAFile;
    // For a descriptor opened to append as for any other, the offset is
    // where its last write ended.
    const off_t ownEnd = lseek(descriptor, 0, SEEK_CUR);
    if (from < 0 || ownEnd < from)
        return CutBack::Failed;
    // With from 100 and an offset of 130, a size of 130 allows the cut; at 150 another writer has
    // added 20 bytes.
    if (status.st_size != ownEnd)
        return CutBack::OthersAfter;
    if (ftruncate(descriptor, from) != 0)
        return CutBack::Failed;
    lseek(descriptor, from, SEEK_SET);   // where this descriptor's next write goes on, and a later cut starts
    return CutBack::Done;
}

off_t NextWriteOffset(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    struct stat status {};
    if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return status.st_size;
    return lseek(descriptor, 0, SEEK_CUR);
}
