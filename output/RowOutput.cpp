#include "RowOutput.h"

#include "DescriptorWrites.h"
#include "EndingSignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A regular file sees its rows at most this long after they are made.
constexpr std::chrono::milliseconds MaxFileRowAge{1000};
// Anything else this long: no reader can tell, and rows made faster than
// that go out together, a write (and for a pipe a wakeup of its reader) for
// tens of rows instead of one each, which with a row every sweep read
// through a pipe cost 20 to 40 us a sweep of 250.
constexpr std::chrono::milliseconds MaxStreamRowAge{10};
}  // namespace

RowOutput::RowOutput(int descriptor) : descriptor_(descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) == 0) {
        regularFile_ = S_ISREG(status.st_mode);
        hasReader_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    }
}

bool RowOutput::Write(const char* rows, size_t size)
{
    if (Failed())
        return false;
    if (used_ + size > BufferSize && !Flush())
        return false;
    if (size > BufferSize)
        return WriteOut(rows, size);
    if (used_ == 0)
        oldestRow_ = Clock::now();
    std::memcpy(buffer_ + used_, rows, size);
    used_ += size;
    if (FlushDue())
        return Flush();
    return true;
}

bool RowOutput::FlushDue() const
{
    return used_ > 0 && Clock::now() - oldestRow_ >= (regularFile_ ? MaxFileRowAge : MaxStreamRowAge);
}

bool RowOutput::Flush()
{
    if (Failed())
        return false;
    const size_t size = used_;
    used_ = 0;
    return WriteOut(buffer_, size);
}

bool RowOutput::WriteOut(const char* data, size_t size)
{
    // An ending signal gives up a row not yet begun (a reader that stopped
    // reading must not hold the end up); a row begun is finished, so that
    // rows stay whole.
    const auto giveUp = [data](size_t written) {
        return EndingSignal() != 0 && (written == 0 || data[written - 1] == '\n');
    };
    if (regularFile_) {
        const WriteOutcome out = WriteAll(descriptor_, data, size, giveUp);
        bytesOut_ += out.written;
        if (out.error == 0)
            return true;
        Fail(out.error, data, out.written);
        return false;
    }
    // A pipe takes a write of at most PIPE_BUF bytes whole or not at all; a
    // larger one may stop part way through a row, and with a reader that
    // stopped reading that row would never be finished, nor an ending
    // signal heeded. So: whole rows, at most PIPE_BUF bytes a write.
    for (size_t done = 0; done < size;) {
        size_t piece = std::min(size - done, static_cast<size_t>(PIPE_BUF));
        if (done + piece < size) {
            const size_t rowsEnd = std::string_view(data + done, piece).rfind('\n');
            if (rowsEnd != std::string_view::npos)
                piece = rowsEnd + 1;   // else a row longer than PIPE_BUF: it goes in pieces
        }
        const char* const pieceData = data + done;
        const auto giveUpInPiece = [pieceData](size_t written) {
            return EndingSignal() != 0 && (written == 0 || pieceData[written - 1] == '\n');
        };
        const WriteOutcome out = WriteAll(descriptor_, pieceData, piece, giveUpInPiece);
        bytesOut_ += out.written;
        if (out.error != 0) {
            Fail(out.error, data, done + out.written);
            return false;
        }
        done += piece;
    }
    return true;
}

bool RowOutput::Poll()
{
    if (Failed())
        return false;
    if (FlushDue())
        return Flush();
    if (!hasReader_)
        return true;
    pollfd state{descriptor_, POLLOUT, 0};
    if (poll(&state, 1, 0) <= 0 || (state.revents & (POLLERR | POLLHUP)) == 0)
        return true;
    raise(SIGPIPE);   // as the kernel does for a write with no reader
    Fail(EPIPE, buffer_, 0);
    return false;
}

void RowOutput::Fail(int error, const char* data, size_t written)
{
    error_ = error;
    used_ = 0;
    // A write that stopped inside a row (a full disk, a file size limit)
    // left part of it in a regular file: take that part back out.
    if (!regularFile_ || written == 0 || data[written - 1] == '\n')
        return;
    size_t whole = written;
    while (whole > 0 && data[whole - 1] != '\n')
        --whole;
    const off_t end = lseek(descriptor_, 0, SEEK_CUR);
    const auto partial = static_cast<off_t>(written - whole);
    // If it cannot be cut, the write's own error is the one to report, and
    // that part of a row stays.
    partialRowLeft_ = end < partial || CutOwnBytesBack(descriptor_, end - partial) != CutBack::Done;
}
