/*
 * Words a range of start numbers, in the singular when both ends agree.
 */
#include "StartsText.h"

std::string StartsText(long first, long last)
{
    if (first == last)
        return "start " + std::to_string(first);
    return "starts " + std::to_string(first) + " ... " + std::to_string(last);
}
