#pragma once
// For measurement only: the environment variable ISING_SWEEP_KERNEL makes
// ising-batch sweep with a kernel of the tester's choice instead of the
// best one for the processor ("portable": the plain C++ kernel that
// processors without AVX2 and BMI2 run; "avx2"). The output is the same
// with either; only the speed differs.

#include <string>

constexpr const char* SweepKernelVariable = "ISING_SWEEP_KERNEL";

// Applies the variable's choice (unset or empty: the best kernel). False,
// with error set, for a value that names no kernel or one this processor
// lacks.
bool ApplySweepKernelChoice(std::string& error);
