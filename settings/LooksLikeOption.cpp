/*
 * Sorts an argument by its form alone, without a list of the long options.
 */
#include "LooksLikeOption.h"

#include <cstring>

bool LooksLikeOption(const std::string& argument, const char* shortOptions)
{
    if (argument.rfind("--", 0) == 0)
        return true;
    // strchr also finds the terminating null, so a null character is ruled out first.
    return argument.size() == 2 && argument[0] == '-' && argument[1] != '\0' &&
           std::strchr(shortOptions, argument[1]) != nullptr;
}
