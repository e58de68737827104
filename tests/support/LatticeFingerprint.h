#pragma once
// A short value standing for the whole lattice, for tests that compare
// lattices made in different ways.

#include <cstdint>

// FNV-1a over the whole lattice: equal lattices, equal values.
uint64_t LatticeFingerprint();
