#pragma once
// Descriptors 0, 1 and 2 as the program relies on them.

enum class OutputState { Usable, WasClosed, NotWritable };

// Opens /dev/null on any of descriptors 0, 1 and 2 that the caller left
// closed, so that no file the program opens later takes their place (rows
// meant for standard output would go into it). Call it first in main, before
// anything opens a file. Returns what standard output was: a closed one, or
// one open for reading only, is no place for rows.
OutputState OpenStandardStreams();
