#include "RandomStream.h"

int32_t RandomTable[RandomTableSize];
uint32_t RandomCounter;

void SeedRandomTable(int32_t seed)
{
    // Products stay below 2^46, so 64-bit integer arithmetic is exact (and
    // gives the same values as forming them in double and reducing with fmod).
    int64_t value = seed;
    for (int k = 0; k < RandomTableSize; ++k) {
        value = value * ParkMillerMultiplier % ParkMillerModulus;
        RandomTable[k] = static_cast<int32_t>(value);
    }
}
