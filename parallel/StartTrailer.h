#pragma once
// What a worker hands back after its Start's rows, in the same stream: a
// trailer line "@START TAG PAYLOAD\n". Rows begin with a digit, so a line
// that begins with '@' is always a trailer. The payload is text without a
// line end (a lattice as digits, numbers as hex floats).

#include <cstddef>
#include <string>

constexpr char StartTrailerMark = '@';

// The trailer line, with its line end. Contract: tag has no blank and no
// line end; payload has no line end.
std::string StartTrailerLine(long start, const std::string& tag, const std::string& payload);

struct StartTrailer {
    long start = 0;
    std::string tag;
    std::string payload;
};

// Reads a trailer line (with or without its line end); false if the line is
// not one.
bool ReadStartTrailer(const char* line, size_t size, StartTrailer& trailer);
