#pragma once
// The lattice's sites as one array, row by row, at the side in use: what
// tests save, restore and compare with the reference model's 250 x 250
// array, whatever room the program's array has beyond the side.

#include "SimulationTypes.h"

#include <vector>

std::vector<Spin> CopyLattice();
// Contract: sites.size() is the side in use squared.
void RestoreLattice(const std::vector<Spin>& sites);
