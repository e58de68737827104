#pragma once
// The one write loop of ising-batch, and the one way a regular file that got
// part of something is cut back.

#include <cstddef>
#include <functional>
#include <sys/types.h>

struct WriteOutcome {
    size_t written = 0;   // bytes that went out
    int error = 0;        // errno of the write that failed; 0 when all went out
};

// Says, with the bytes written so far, whether a write that a signal
// interrupted (or a non-blocking descriptor that is full) gives up there.
using GiveUpTest = std::function<bool(size_t written)>;

// Writes all size bytes of data to descriptor, resuming after a signal
// (EINTR) and waiting while a descriptor someone made non-blocking is full
// (EAGAIN), unless giveUp (if given) says to stop there. Any other failure
// ends it at once; a write that takes nothing counts as EIO.
WriteOutcome WriteAll(int descriptor, const void* data, size_t size, const GiveUpTest& giveUp = {});

enum class CutBack {
    Done,         // the file ends at from again
    NotAFile,     // a pipe, a terminal, a device: it keeps what it got
    OthersAfter,  // the file grew past this descriptor's last write: left as it is
    Failed,       // fstat, lseek or ftruncate failed
};

// Takes this descriptor's own last bytes back out of a regular file, from
// offset from on to where its last write ended (its offset), so that a
// write cut short leaves nothing of itself there; but only if the file
// still ends there: where another writer (another run appending to the same
// file) wrote after it, cutting would destroy that writer's bytes, so
// nothing is cut. A caller in the middle of reporting a failed write reports
// what it returns.
CutBack CutOwnBytesBack(int descriptor, off_t from);

// Where the next write to descriptor lands: the file's end for a descriptor
// opened to append (whose offset says nothing until it has written), its
// offset otherwise; -1 where there is none (a pipe, a terminal).
off_t NextWriteOffset(int descriptor);
