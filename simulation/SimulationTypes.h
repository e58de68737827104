#pragma once
// Value types shared by the simulation and whoever drives it.

#include <cstdint>

// A spin as stored: 0 or 1 (shown black and white). In energy sums it counts
// as 2 * spin - 1.
using Spin = int16_t;

// A colour as 0x00BBGGRR.
using Colour = uint32_t;
