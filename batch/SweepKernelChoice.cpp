/*
 * Matches an environment variable exactly, case included, against the kernel names, and leaves the
 * kernel as it is when the variable is unset or empty.
 */
#include "SweepKernelChoice.h"

#include "SweepBlock.h"

#include <cstdlib>
#include <cstring>

bool ApplySweepKernelChoice(std::string& error)
{
    const char* const value = std::getenv(SweepKernelVariable);
    if (value == nullptr || *value == '\0')
        return true;
    if (std::strcmp(value, "portable") == 0)
        return UseSweepKernel(SweepKernel::Portable);
    if (std::strcmp(value, "avx2") == 0) {
        // A refused kernel is reported, not quietly replaced by another.
        if (UseSweepKernel(SweepKernel::Avx2))
            return true;
        error = std::string(SweepKernelVariable) + "=avx2, but this processor lacks AVX2, BMI1 or BMI2";
        return false;
    }
    error = std::string(SweepKernelVariable) + " must be portable or avx2";
    return false;
}
