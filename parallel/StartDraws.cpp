#include "StartDraws.h"

// Unsigned arithmetic: the products wrap modulo 2^32 exactly as the counter.
uint32_t DrawsPerStart(long sweeps)
{
    return DrawsPerStartConfiguration + DrawsPerSweep * static_cast<uint32_t>(sweeps);
}

uint32_t DrawCounterAtStart(long start, long sweeps)
{
    return DrawsPerStart(sweeps) * static_cast<uint32_t>(start - 1);
}
