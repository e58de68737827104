#pragma once
// Descriptors 0, 1 and 2 as the program relies on them.

enum class OutputState { Usable, WasClosed, NotWritable };

// Opens /dev/null on any of descriptors 0, 1 and 2 that the caller left
// closed, so that no file the program opens later takes their place (rows
// meant for standard output would go into it). Call it first in main, before
// anything opens a file. Returns what standard output was: a closed one, or
// one open for reading only, is no place for rows.
OutputState OpenStandardStreams();

// 0 if descriptor takes data as far as can be told without writing any, or
// the errno of the write that would fail: an empty write, which writes
// nothing, fails where every write would (/dev/full, a descriptor not open
// for writing).
int EmptyWriteError(int descriptor);
