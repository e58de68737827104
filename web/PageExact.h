#pragma once
// The exact values the page shows beside its measurements: the energy and
// specific heat per spin of the 250 x 250 torus (TorusSolution.h).

#include "TorusSolution.h"

// Of the program's lattice at temperature. Contract: T finite and > 0.
TorusThermodynamics PageExactValues(double temperature);

// The script's temperature plots span the slider's range (page.html).
constexpr double ExactCurveLowest = 0.5;
constexpr double ExactCurveHighest = 5.0;
constexpr int ExactCurvePoints = 451;   // every 0.01

// Hands the script the exact curves for its temperature plots, at
// ExactCurvePoints temperatures evenly from ExactCurveLowest to
// ExactCurveHighest.
void HandExactCurvesToScript();
