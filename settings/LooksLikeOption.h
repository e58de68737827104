#pragma once
// Whether an argument that stands where a separated value should be is one
// of the options instead, so that the value itself is missing: the one rule
// of both programs' command lines.

#include <string>

// True for an argument that begins with "--" (every long option, "--" itself
// included) and for "-" followed by exactly one of shortOptions ("hv" for -h
// and -v). Anything else, "-5" and "-x" among them, may be a value.
bool LooksLikeOption(const std::string& argument, const char* shortOptions);
