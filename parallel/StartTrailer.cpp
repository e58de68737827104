/*
 * Builds trailer lines and takes them apart again, both by the same layout of mark, number, tag
 * and payload.
 */
#include "StartTrailer.h"

#include <cstdlib>
#include <cstring>

std::string StartTrailerLine(long start, const std::string& tag, const std::string& payload)
{
    return StartTrailerMark + std::to_string(start) + " " + tag + " " + payload + "\n";
}

bool ReadStartTrailer(const char* line, size_t size, StartTrailer& trailer)
{
    if (size > 0 && line[size - 1] == '\n')
        --size;
    if (size == 0 || line[0] != StartTrailerMark)
        return false;
    const std::string text(line + 1, size - 1);
    const size_t tagBegin = text.find(' ');
    if (tagBegin == std::string::npos || tagBegin == 0)
        return false;
    // Only the first two blanks separate fields, so the payload may itself contain blanks, or be
    // empty.
    const size_t payloadBegin = text.find(' ', tagBegin + 1);
    if (payloadBegin == std::string::npos)
        return false;
    // Checked before trailer is written to, so a rejected line leaves it as it was.
    for (size_t k = 0; k < tagBegin; ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    trailer.start = std::strtol(text.c_str(), nullptr, 10);
    trailer.tag = text.substr(tagBegin + 1, payloadBegin - tagBegin - 1);
    trailer.payload = text.substr(payloadBegin + 1);
    return true;
}
