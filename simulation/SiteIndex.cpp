#include "SiteIndex.h"

SiteDivisor SiteDivisorFor(int side)
{
    uint32_t log = 0;   // ceil(log2 side)
    while ((uint64_t{1} << log) < static_cast<uint64_t>(side))
        ++log;
    const uint32_t shift = DrawBits + log;
    const uint64_t power = uint64_t{1} << shift;
    const uint64_t multiplier = (power + static_cast<uint64_t>(side) - 1) / static_cast<uint64_t>(side);
    return {static_cast<uint32_t>(side), static_cast<uint32_t>(multiplier), shift};
}
