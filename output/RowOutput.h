#pragma once
// Standard output for CSV rows, such that only whole rows ever reach it.
//
// Rows go out a buffer at a time, given Poll between rows: to a regular file
// at most a second after they are made, to anything else (a pipe, a
// terminal, a device) at most 10 ms after, so that a reader sees them at
// once; a reader that goes away is noticed at the next Poll. The first failed write
// ends the output: every later call fails, and a regular file is cut back to
// its last whole row. Anything but a regular file gets writes of whole rows
// of at most PIPE_BUF bytes, which a pipe takes whole or not at all, so that
// an ending signal ends a write blocked on a reader that stopped reading.

#include <chrono>
#include <cstddef>

class RowOutput {
public:
    static constexpr size_t BufferSize = 4096;

    explicit RowOutput(int descriptor);
    RowOutput(const RowOutput&) = delete;
    RowOutput& operator=(const RowOutput&) = delete;

    // Adds whole rows (text ending in '\n'); false once the output has failed.
    bool Write(const char* rows, size_t size);
    // Writes what is buffered; false once the output has failed.
    bool Flush();
    // Called often between rows (once a pass): writes rows that have waited
    // a second, and for a pipe or socket notices a reader that went away:
    // the output then fails as a write would (SIGPIPE, then EPIPE), without
    // waiting for the next row. False once the output has failed.
    bool Poll();

    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }   // errno of the failed write, 0 if none
    // The failed write left part of a row in a regular file, which could not
    // be taken back out (another writer appended after it).
    bool PartialRowLeft() const { return partialRowLeft_; }
    // Bytes that reached the descriptor so far (before any cut back).
    unsigned long long BytesOut() const { return bytesOut_; }

private:
    using Clock = std::chrono::steady_clock;

    bool FlushDue() const;
    // Writes data out, all of it, or fails.
    bool WriteOut(const char* data, size_t size);
    void Fail(int error, const char* data, size_t written);

    int descriptor_;
    bool regularFile_ = false;
    bool hasReader_ = false;    // a pipe or socket
    int error_ = 0;
    bool partialRowLeft_ = false;
    unsigned long long bytesOut_ = 0;
    size_t used_ = 0;
    Clock::time_point oldestRow_;   // when the first row now buffered came
    char buffer_[BufferSize];
};
