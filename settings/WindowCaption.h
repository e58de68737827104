#pragma once
// The caption of the window and of the browser page: the model and the
// temperature in use, in the temperature's shortest exact form
// (ShortestDecimal), so that at 2.4 it is the window's fixed caption.

#include <string>

// "Ising model on square lattice ,  z=4, J=1,   T=2.4 ". Contract:
// temperature finite.
std::string WindowCaptionText(double temperature);
